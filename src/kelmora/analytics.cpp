#include "kelmora/analytics.h"

namespace kelmora {
namespace analytics {

// Nothing is sent yet.
void onUnitCreated(game::map::Unit* /*unit*/, bool /*atGameStart*/) {}

void onPopulationChanged(game::GameInstance* /*game*/, int /*oldCount*/, int /*newCount*/) {}

}  // namespace analytics
}  // namespace kelmora
