// Anchor of the game model library.
namespace game {
const char* libraryName()
{
    return "game";
}
}  // namespace game
