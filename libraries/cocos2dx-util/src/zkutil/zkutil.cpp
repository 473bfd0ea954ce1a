// Anchor of the utility library.
namespace zkutil {
const char* libraryName()
{
    return "zkutil";
}
}  // namespace zkutil
