/*
 * Holds the crown-cut page's user texts: one warning for each reportable segmentation status, a
 * fixed extraction error, and constant strings for the finish question, the save note and the
 * restore tip.
 */
#include "TeethCutTexts.h"

const char* CutFailureMessage(ztseg::Status status)
{
    switch (status) {
    case ztseg::Status::Overlap: return "切牙线重叠，牙齿切分失败!\n请检查以下牙齿: ";
    case ztseg::Status::TooLarge: return "切牙失败，边界未包含中心线上的顶点!\n请检查以下牙齿: ";
    case ztseg::Status::ReferenceOutside: return "切牙失败，未找到牙齿对象的基准!\n请检查以下牙齿: ";
    case ztseg::Status::BorderGap: return "切牙失败，切分线不连续!\n请检查以下牙齿: ";
    // Every other status, Done among them, gets an empty string rather than nullptr.
    default: return "";
    }
}

const char* AutoCutFailureMessage() { return "自动提取失败，以下牙齿的侧边点未确定: "; }

const char* const kAskFinishWithCutTeeth =
    "是否保留已切分的牙齿，完成牙冠切分？\n"
    "选择“是”：完成本页，未切分牙齿的切牙线予以保留，再次打开本页时恢复；\n"
    "选择“否”：留在本页修改切牙线。";

const char* const kMsgSavedWithCutTeeth =
    "病例按已切分的牙齿保存；全部切牙线（含未切分的）予以保留，再次打开牙冠切分页面时恢复。";

const char* const kMsgLinesRestored = "已恢复上次保留的切牙线（含未切分的牙齿）";
