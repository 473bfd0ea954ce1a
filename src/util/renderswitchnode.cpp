/*
 * Gates drawing by testing each node's bit against one mask shared by all nodes. create() fixes
 * the bit, the static functions change the mask, and visit() and batchRole() compare the two when
 * called, so a mask change needs no work on the nodes.
 */
#include "util/renderswitchnode.h"

namespace game {

namespace {
uint32_t g_renderMask = 0;

// The mask bit of a bit number; 0 outside 0..31 (a shift that far is undefined).
uint32_t bitValue(int bit)
{
    return bit >= 0 && bit < 32 ? (1u << bit) : 0u;
}
}  // namespace

RenderSwitchNode* RenderSwitchNode::create(cocos2d::CCNode* child, int bit)
{
    auto* node = new RenderSwitchNode();
    // The cast wraps the number: 257 becomes bit 1, while -1 becomes 255, which has no mask bit.
    node->bits = bitValue(static_cast<unsigned char>(bit));
    if (child) {
        node->addChild(child);
    }
    node->autorelease();
    return node;
}

void RenderSwitchNode::setRenderMask(int bit)
{
    g_renderMask = bitValue(bit);
}

void RenderSwitchNode::enableRenderBit(int bit)
{
    g_renderMask |= bitValue(bit);
}

void RenderSwitchNode::disableRenderBit(int bit)
{
    g_renderMask &= ~bitValue(bit);
}

uint32_t RenderSwitchNode::getRenderMask()
{
    return g_renderMask;
}

cocos2d::CCNode::BatchRole RenderSwitchNode::batchRole()
{
    // Visibility is tested here as well, while visit() leaves that test to CCNode::visit().
    if (!(bits & g_renderMask) || !getIsVisible()) return kBatchSkip;
    return getVertexZ() == 0.f ? kBatchChildren : kBatchOwn;
}

void RenderSwitchNode::visit()
{
    if (bits & g_renderMask) {
        cocos2d::CCNode::visit();
    }
}

}  // namespace game
