/*
 * Answers the two landscape-only orientation queries, one as a yes or no, the other as a bit mask.
 */
#include "root_view_controller.h"

bool RootViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    return orientation == InterfaceOrientationLandscapeRight || orientation == InterfaceOrientationLandscapeLeft;
}

int RootViewController::supportedInterfaceOrientations() const
{
    return (1 << InterfaceOrientationLandscapeRight) | (1 << InterfaceOrientationLandscapeLeft);
}
