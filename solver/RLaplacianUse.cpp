#include "solver/RLaplacianUse.h"

#include <vector>

RLaplacianUse laplacianUse(const RDecodedSection& section)
{
    const std::vector<RStep>& steps = section.steps;
    const std::size_t n = steps.size();
    // A jump into the middle of a sum reads its second half on its own.
    std::vector<unsigned char> target(n + 1, 0);
    for (const RStep& s : steps)
        if ((s.handler == stepJump || s.handler == stepJumpIfFalse) && s.target >= 0
            && static_cast<std::size_t>(s.target) <= n)
            target[static_cast<std::size_t>(s.target)] = 1;
    auto isSecond = [](RHandler h) { return h == stepPushD2dx2 || h == stepPushD2dy2; };
    RLaplacianUse use = RLaplacianUse::none;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isSecond(steps[i].handler))
            continue;
        const bool sum = i + 2 < n && isSecond(steps[i + 1].handler)
                         && steps[i + 1].handler != steps[i].handler
                         && steps[i + 1].index == steps[i].index
                         && steps[i + 2].handler == stepAdd && !target[i + 1] && !target[i + 2];
        if (!sum)
            return RLaplacianUse::apart;
        use = RLaplacianUse::sumOnly;
        ++i;
    }
    return use;
}

RLaplacianUse combined(RLaplacianUse a, RLaplacianUse b)
{
    if (a == RLaplacianUse::apart || b == RLaplacianUse::apart)
        return RLaplacianUse::apart;
    return a == RLaplacianUse::none ? b : a;
}
