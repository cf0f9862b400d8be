#pragma once
// The saved jaws of the simplification, trimming and mesh doctor pages: a
// copy of the upper and the lower jaw taken when the page opens, given back
// by RevertAll. Written over the jaw type so that it needs only these calls
// of it: IsUp, SetVisible, CopyGeometry, CalculateFaceNormal, CalculateBBox
// and SetUpdateVBO.
#include <vector>

// The upper and the lower jaw of a list: the last jaw that is up, and the
// last that is not. Either may be nullptr.
template <class Jaw>
struct ZtJawPair
{
    Jaw* upper = nullptr;
    Jaw* lower = nullptr;
};

template <class Jaw>
ZtJawPair<Jaw> FindUpperAndLowerJaw(const std::vector<Jaw*>& jaws)
{
    ZtJawPair<Jaw> pair;
    for (Jaw* jaw : jaws)
    {
        if (!jaw) continue;
        if (jaw->IsUp())
            pair.upper = jaw;
        else
            pair.lower = jaw;
    }
    return pair;
}

// When the page opens: both jaws made visible (upper first), then each copied
// into its saved jaw with normals, box and vertex buffers brought up to date.
// A jaw the case lacks leaves its saved jaw as it was.
template <class Jaw>
void SaveEntryJaws(const std::vector<Jaw*>& jaws, Jaw& savedUpper, Jaw& savedLower)
{
    const ZtJawPair<Jaw> pair = FindUpperAndLowerJaw(jaws);
    if (pair.upper) pair.upper->SetVisible(1);
    if (pair.lower) pair.lower->SetVisible(1);
    const auto save = [](Jaw* live, Jaw& saved) {
        if (!live) return;
        saved.CopyGeometry(*live);
        saved.CalculateFaceNormal();
        saved.CalculateBBox();
        saved.SetUpdateVBO(true);
    };
    save(pair.upper, savedUpper);
    save(pair.lower, savedLower);
}

// RevertAll by the saved jaws: the upper and the lower jaw get the geometry
// they had when the page opened; nothing else changes, the undo stack
// included. A jaw the case lacks is skipped.
template <class Jaw>
void RestoreSavedJaws(const std::vector<Jaw*>& jaws, const Jaw& savedUpper, const Jaw& savedLower)
{
    const ZtJawPair<Jaw> pair = FindUpperAndLowerJaw(jaws);
    if (pair.upper) pair.upper->CopyGeometry(savedUpper);
    if (pair.lower) pair.lower->CopyGeometry(savedLower);
}
