#include "export/timeline.h"

#include <algorithm>

namespace vorpax {

void addWait(ExportTimeline& timeline, KeyWait wait) {
  if (wait.to <= wait.from || wait.to - wait.from <= timeline.limit) return;
  const ProgramTicks before = timeline.cutAfter.empty() ? 0 : timeline.cutAfter.back();
  timeline.waits.push_back(wait);
  timeline.cutAfter.push_back(before + (wait.to - wait.from - timeline.limit));
}

ProgramTicks exportTime(const ExportTimeline& timeline, ProgramTicks t) {
  // The first wait whose kept part ends after t.
  const auto later = std::upper_bound(
      timeline.waits.begin(), timeline.waits.end(), t,
      [&](ProgramTicks time, const KeyWait& wait) { return time < wait.from + timeline.limit; });
  const auto index = static_cast<std::size_t>(later - timeline.waits.begin());
  if (index == 0) return t;
  const KeyWait& wait = timeline.waits[index - 1];
  const ProgramTicks cut = timeline.cutAfter[index - 1];
  // Within the cut: the end of the kept part, which is wait.to on the export's clock.
  return std::max(t, wait.to) - cut;
}

ProgramTicks programTimeAt(const ExportTimeline& timeline, ProgramTicks e) {
  // Where each cut lies on the export's clock: the end of its wait's kept part,
  // less the cuts before it. These points only grow, as the waits do.
  auto cutPoint = [&](std::size_t index) {
    const ProgramTicks before = index == 0 ? 0 : timeline.cutAfter[index - 1];
    return timeline.waits[index].from + timeline.limit - before;
  };
  std::size_t low = 0;  // the number of cuts at or before e, found by halving
  std::size_t high = timeline.waits.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (cutPoint(middle) <= e) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low == 0 ? e : e + timeline.cutAfter[low - 1];
}

}  // namespace vorpax
