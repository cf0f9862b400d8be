#pragma once
// What a tooth's reference still lacks, and what the technician does about
// it: said wherever an incomplete reference stops the work ("完成" of the
// reference page, the openers of the pages that need complete references,
// the main window when a page leaves them greyed).
#include <string>

class ZtToothRef;
class ZtToothRefStore;

// What the reference still lacks for the crown cut, by the names of its
// parts on the reference page ("牙侧点", "FACC曲线", "中间线", "特征点")
// joined by "、"; empty when it is complete (a missing tooth lacks nothing).
std::string ReferenceGaps(const ZtToothRef& ref);

// The ways on for one tooth whose reference cannot be completed: click it
// again on the reference page, or mark it missing on the chart.
std::string ReferenceWaysOn(const std::string& fdi);

// One line per incomplete reference of the store, upper jaw first and in
// arch order: "牙位37 缺少FACC曲线、中间线、特征点：" and its ways on; without
// any reference, where to make them; empty when every reference is complete.
std::string IncompleteReferencesAdvice(const ZtToothRefStore& refs);
