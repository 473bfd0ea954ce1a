// The community's signed-in tour over a running town in an SDL2 window on a virtual display, with
// window screenshots in artefacts/community-window/ of the build tree: the same script and checks
// as the headless run. The phone's 480 x 320 pixels keep the long tour's drawing cheap (the
// tutorial's window test draws at twice the pixels).
#include "community_support.h"

TEST(CommunityEndToEndWindow, SignedInTourInAWindow)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb): the windowed community tour is not tested";
    }
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-window");
    community::Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    const community::Launcher window{
        "screenshot", {"xvfb-run", "-a", "-s", "-screen 0 1024x768x24"}, {"--device", "phone"}};
    community::playSignedInTour(window, server, scratch.file("data"), artefacts);
    EXPECT_EQ(server.stop(), 0);
}
