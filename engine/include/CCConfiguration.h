#pragma once

namespace cocos2d {

// What the GL driver supports. The GL layer fills it in once it has a context;
// tests set it directly.
class CCConfiguration {
public:
    static CCConfiguration* sharedConfiguration();
    static void purgeConfiguration();

    int getMaxTextureSize() const { return m_nMaxTextureSize; }
    void setMaxTextureSize(int size) { m_nMaxTextureSize = size; }
    int getMaxModelviewStackDepth() const { return m_nMaxModelviewStackDepth; }
    void setMaxModelviewStackDepth(int depth) { m_nMaxModelviewStackDepth = depth; }
    bool isSupportsPVRTC() const { return false; }
    bool isSupportsNPOT() const { return m_bSupportsNPOT; }
    void setSupportsNPOT(bool supports) { m_bSupportsNPOT = supports; }

private:
    CCConfiguration() = default;
    int m_nMaxTextureSize = 2048;
    int m_nMaxModelviewStackDepth = 16;
    bool m_bSupportsNPOT = false;
};

}  // namespace cocos2d
