#include "ZtTeethBite.h"

#include "ZtLocalFrame.h"

void ZtBiteCache::Precompute(const ZtJaw* upper, const ZtJaw* lower)
{
    ZtMatrix place;
    // The bite's search measures the upper jaw's coarse copy too.
    if (upper) Surface(*upper, place).Coarse();
    if (lower) Surface(*lower, place);
}

const ZtJawSurface& ZtBiteCache::Surface(const ZtJaw& jaw, ZtMatrix& place)
{
    std::unique_ptr<ZtJawSurface>& s = m_surfaces[&jaw];
    if (s && s->PlacementOf(jaw, place)) return *s;
    s = std::make_unique<ZtJawSurface>(jaw);
    ++m_builds;
    place.SetIdentity();
    return *s;
}

bool ZtTeethBite::PreciseBite(ZtJaw* upperJaw, const std::vector<ZtTooth*>& lowerTeeth, const ZtMatrix& upperPose,
                              const ZtMatrix& lowerPose, ZtMatrix& correction, int actionCounter, ZtBiteCache* cache,
                              ZtPreciseBiteResult* detail, const ZtCancelCheck& cancelled)
{
    (void)actionCounter;
    correction.SetIdentity();
    if (!upperJaw || upperJaw->IsEmpty()) return false;
    std::vector<ZtPoint> points;
    for (const ZtTooth* t : lowerTeeth)
        if (t)
            for (const ZtPoint& p : t->GetPositions()) points.push_back(lowerPose * p);
    if (points.empty()) return false;

    ZtBiteCache local;
    ZtBiteCache& c = cache ? *cache : local;
    ZtMatrix place;
    const ZtJawSurface& surface = c.Surface(*upperJaw, place);
    ZtPreciseBiteOptions o;
    o.upperPlace = upperPose * place;
    if (upperJaw->GetFrame().IsValid()) {
        o.closing = upperPose * upperJaw->GetFrame().DirZ();
    } else {
        ZtPoint centre;
        for (const ZtPoint& p : points) centre += p.ToVector();
        centre = centre * (1.0 / double(points.size()));
        o.closing = upperPose * upperJaw->GetBBox().Center() - centre;
    }
    o.closing.Normalize();
    o.cancelled = cancelled;
    ZtPreciseBiteResult r = ZtPreciseBite(surface, points, o);
    if (detail) *detail = r;
    if (!r.IsOk()) return false;
    correction = r.correction;
    return true;
}

void ZtTeethBite::SetLocalFrame(ZtJaw* jaw)
{
    if (!jaw) return;
    const ZtLocalFrameResult r = ZtComputeLocalFrame(*jaw);
    if (r.IsOk()) {
        jaw->SetFrame(r.frame);
        return;
    }
    ZtFrame world;
    world.SetOrigin(jaw->GetBBox().Center());
    jaw->SetFrame(world);
}

bool ZtTeethBite::CalCollision(ZtJaw* upperJaw, ZtJaw* lowerJaw, std::map<int, ZtColor>& upperColors,
                               std::map<int, int>& upperFaces, std::map<int, ZtColor>& lowerColors,
                               std::map<int, int>& lowerFaces, ZtBiteCache* cache)
{
    if (!upperJaw || !lowerJaw || upperJaw->IsEmpty() || lowerJaw->IsEmpty()) return false;
    ZtBiteCache local;
    ZtBiteCache& c = cache ? *cache : local;
    ZtMatrix upperPlace, lowerPlace;
    const ZtJawSurface& upper = c.Surface(*upperJaw, upperPlace);
    const ZtJawSurface& lower = c.Surface(*lowerJaw, lowerPlace);
    ZtContactMapOptions o;
    o.reach = kContactReach;
    const ZtContactMapResult r = ZtContactMap(upper, upperPlace, lower, lowerPlace, o);
    if (!r.IsOk()) return false;
    std::map<int, ZtColor>* colors[2] = {&upperColors, &lowerColors};
    std::map<int, int>* faces[2] = {&upperFaces, &lowerFaces};
    for (int s = 0; s < 2; ++s) {
        for (const auto& [v, color] : r.sides[s].colors) (*colors[s])[v] = color;
        for (int f : r.sides[s].faces) (*faces[s])[f] = f;
    }
    return true;
}
