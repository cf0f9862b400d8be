#include "TeethCutTexts.h"

const char* CutFailureMessage(ztseg::Status status)
{
    switch (status) {
    case ztseg::Status::Overlap: return "切牙线重叠，牙齿切分失败!\n请检查以下牙齿: ";
    case ztseg::Status::TooLarge: return "切牙失败，边界未包含中心线上的顶点!\n请检查以下牙齿: ";
    case ztseg::Status::ReferenceOutside: return "切牙失败，未找到牙齿对象的基准!\n请检查以下牙齿: ";
    case ztseg::Status::BorderGap: return "切牙失败，切分线不连续!\n请检查以下牙齿: ";
    default: return "";
    }
}

const char* AutoCutFailureMessage() { return "自动提取失败，以下牙齿的侧边点未确定: "; }
