#pragma once
// The looks of the working buildings, the town house, the fisher hut, the mine and its veins,
// the corn fields and the construction sites, registered as drawable makers under their class
// keys ("building_bakery", ..., "building_residence_00", "cornfield", "ore_vein",
// "construction_site", "const_fishing_lodge", "const_mine") with their selection shapes.
namespace kelmora {

void installBuildingLooks();

}  // namespace kelmora
