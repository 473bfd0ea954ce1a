/*
 * Turns a decoration building into a drawable with one bottom-anchored sprite and a selection
 * shape. The maker registered as "decoration" asks shapeOf for the shape and the constructor that
 * fit the building's class, then builds the drawable and hands it out autoreleased. The sprite
 * itself appears only in createNode, which picks a still frame or a repeating animation by the
 * motion given at construction. Shapes are shared between drawables and live until the program
 * ends.
 */
#include "kelmora/drawables/decorationdrawables.h"

#include <functional>
#include <memory>
#include <unordered_map>

#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "kelmora/buildings/decorations.h"
#include "kelmora/drawables/drawable_helpers.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::drawables::RectangleShape;
using game::drawables::SelectionShape;
using game::map::Building;

namespace kelmora {

// The sprite stays null until createNode runs, so the other methods have to test it first.
DecorationDrawable::DecorationDrawable(Building* building, Motion motion_)
    : BuildingDrawable(building), motion(motion_), frameDelay(0), sprite(nullptr)
{
}

DecorationDrawable::~DecorationDrawable()
{
    if (sprite) {
        sprite->stopAllActions();
        sprite->removeAllChildrenWithCleanup(true);
    }
}

CCNode* DecorationDrawable::createNode()
{
    const std::string typeId = typeIdOf(this);
    if (motion == Motion_Still) {
        sprite = drawables::frameSprite(typeId + ".png");
    } else {
        // A flag draws its delay here, once per node: a draw of 3 gives 0.14 + 0.03 = 0.17 s, so
        // neighbouring flags need not wave in step.
        frameDelay = motion == Motion_Flag ? 0.14f + static_cast<float>(zkutil::viewRand.nextInt(0, 5)) / 100.0f : 0.2f;
        sprite = drawables::animatedSprite(typeId, frameDelay, 1);
    }
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    CCNode* n = CCNode::node();
    n->addChild(sprite);
    // A decoration that is already inactive when its node is built has to freeze here, as no state
    // change need follow to do it.
    updateAnimation();
    return n;
}

void DecorationDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void DecorationDrawable::updateAnimation()
{
    if (motion == Motion_Still || !sprite || !getBuilding()) {
        return;
    }
    // Stopping keeps the frame shown last; nothing in this class starts the animation again.
    if (getBuilding()->getState() == game::map::BuildingState_Inactive) {
        sprite->stopAllActions();
    }
}

namespace {

typedef std::function<DecorationDrawable*(Building*)> Make;

// Gives the constructors of the drawable classes one common signature, so that they can sit in a
// table as Make values.
template <class D>
DecorationDrawable* make(Building* b)
{
    return new D(b);
}

// The shape of a decoration class; null when the class is no decoration.
SelectionShape* shapeOf(game::map::BuildingClass const* c, Make* maker)
{
    // Built on the first call and kept, since the returned pointers outlive the call and
    // decorations of one kind share a shape.
    static RectangleShape birdhouse(0, 15, 20, 40), fence(0, 15, 28, 22), flag(5, 22, 35, 70), flower(0, 15, 40, 25),
        flowerbed(0, 15, 28, 22), fountain(0, 15, 40, 32), gallows(8, 15, 35, 40), grave1(5, 18, 30, 24),
        grave2(0, 18, 62, 53), hedge(0, 15, 28, 22), pillory(0, 15, 32, 30), rosegarden(0, 15, 28, 32),
        statue1(0, 15, 40, 42), statue2(0, 18, 62, 53), stonewall(0, 15, 28, 22), torch(0, 20, 20, 28),
        tree(0, 15, 50, 42);
    // Both sides must reach 2: a 2x2 grave gets grave2, a 2x1 grave still gets grave1. Statues
    // follow the same rule.
    const bool big = c->getWidth() >= 2 && c->getHeight() >= 2;
    if (DecoBench const* bench = dynamic_cast<DecoBench const*>(c)) {
        // One shape per bench class, made on first use and kept.
        static std::unordered_map<DecoBench const*, std::unique_ptr<RectangleShape>> benches;
        // The lookup adds an empty pointer for a bench class not met before; through the
        // reference, the new shape goes straight into the map.
        std::unique_ptr<RectangleShape>& s = benches[bench];
        if (!s) {
            DecoBench::Shape const& r = bench->getSelectionShape();
            s.reset(new RectangleShape(r.x, r.y, r.width, r.height));
        }
        *maker = make<DecoBenchDrawable>;
        return s.get();
    }
    struct Entry {
        bool (*is)(game::map::BuildingClass const*);
        Make make;
        SelectionShape* shape;
    };
// The lambda captures nothing, so it converts to the plain function pointer in Entry. The
// dynamic_cast accepts subclasses too.
#define KELMORA_IS(T) [](game::map::BuildingClass const* k) { return dynamic_cast<T const*>(k) != nullptr; }
    // Not static, because the grave and statue rows depend on big and so on the class passed in.
    const Entry entries[] = {
        {KELMORA_IS(DecoBirdhouse), make<DecoBirdhouseDrawable>, &birdhouse},
        {KELMORA_IS(DecoFence), make<DecoFenceDrawable>, &fence},
        {KELMORA_IS(DecoFlag), make<DecoFlagDrawable>, &flag},
        {KELMORA_IS(DecoFlower), make<DecoFlowerDrawable>, &flower},
        {KELMORA_IS(DecoFlowerbed), make<DecoFlowerbedDrawable>, &flowerbed},
        {KELMORA_IS(DecoFountain), make<DecoFountainDrawable>, &fountain},
        {KELMORA_IS(DecoGallows), make<DecoGallowsDrawable>, &gallows},
        {KELMORA_IS(DecoGrave), make<DecoGraveDrawable>, big ? &grave2 : &grave1},
        {KELMORA_IS(DecoHedge), make<DecoHedgeDrawable>, &hedge},
        {KELMORA_IS(DecoPillory), make<DecoPilloryDrawable>, &pillory},
        {KELMORA_IS(DecoRosegarden), make<DecoRosegardenDrawable>, &rosegarden},
        {KELMORA_IS(DecoStatue), make<DecoStatueDrawable>, big ? &statue2 : &statue1},
        {KELMORA_IS(DecoStonewall), make<DecoStonewallDrawable>, &stonewall},
        {KELMORA_IS(DecoTorch), make<DecoTorchDrawable>, &torch},
        {KELMORA_IS(DecoTree), make<DecoTreeDrawable>, &tree},
    };
#undef KELMORA_IS
    // The first matching row wins, so a class derived from a listed one would need its own row
    // above that of its base.
    for (Entry const& e : entries) {
        if (e.is(c)) {
            *maker = e.make;
            return e.shape;
        }
    }
    return nullptr;
}

}  // namespace

void installDecorationDrawables()
{
    game::drawables::setDrawableMaker("decoration", [](game::map::MapObject* object) -> game::drawables::IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        Make maker;
        // shapeOf fills maker only when it finds a shape. Calling an empty std::function throws,
        // so the null test has to come before the call.
        SelectionShape* shape = shapeOf(b->getClass(), &maker);
        if (!shape) {
            return nullptr;
        }
        DecorationDrawable* d = maker(b);
        d->autorelease();
        d->setSelectionShape(shape);
        return d;
    });
}

}  // namespace kelmora
