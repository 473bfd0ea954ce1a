#pragma once
// What `QPUtils::purge` resets in the utilities' other files.

namespace qp {

void purgeTexts();
void purgeScreenshot();

}  // namespace qp
