// Anchor of the platform stand-ins library.
namespace platform {
const char* libraryName()
{
    return "platform";
}
}  // namespace platform
