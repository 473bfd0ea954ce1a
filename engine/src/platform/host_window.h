#pragma once
// The desktop window of the host (SDL2); the headless host has none.
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {

class CCHost;

class HostWindow {
public:
    virtual ~HostWindow() = default;
    static std::unique_ptr<HostWindow> createDesktop();

    // A window showing a screen of pxWidth x pxHeight device pixels at the zoom.
    // False with a message when there is no display.
    virtual bool open(const std::string& title, int pxWidth, int pxHeight, float zoom, std::string* error) = 0;
    // Turns pending window events into host input and lifecycle steps.
    virtual void pollEvents(CCHost& host) = 0;
    // Shows the GL surface; writes the window's picture to each screenshot path first.
    // False when a screenshot could not be written.
    virtual bool present(const std::vector<std::string>& screenshots) = 0;
    virtual void setTextInput(bool on) = 0;
    virtual void sleepSeconds(double seconds) = 0;
    virtual double nowSeconds() = 0;
};

}  // namespace cocos2d
