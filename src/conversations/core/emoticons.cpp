// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/emoticons.h"

#include <array>

namespace qor {

namespace {

// The numbers run 1..105 in table order, one more than each entry's index. Each entry pairs a
// slash-prefixed typed code with a Chinese label. The length comes from kBuiltinEmoticonCount.
constexpr std::array<Emoticon, kBuiltinEmoticonCount> kEmoticons{{
    {1, "/xiaolian", "笑脸"},
    {2, "/piezui", "撇嘴"},
    {3, "/se", "色"},
    {4, "/fadai", "发呆"},
    {5, "/deyi", "得意"},
    {6, "/liulei", "流泪"},
    {7, "/haixiu", "害羞"},
    {8, "/bizui", "闭嘴"},
    {9, "/shui", "睡"},
    {10, "/daku", "大哭"},
    {11, "/ganga", "尴尬"},
    {12, "/fanu", "发怒"},
    {13, "/tiaopi", "调皮"},
    {14, "/ciya", "呲牙"},
    {15, "/jingya", "惊讶"},
    {16, "/nanguo", "难过"},
    {17, "/kuku", "酷"},
    {18, "/lenhan", "冷汗"},
    {19, "/zhuakuang", "抓狂"},
    {20, "/tu", "吐"},
    {21, "/touxiao", "偷笑"},
    {22, "/keai", "可爱"},
    {23, "/baiyan", "白眼"},
    {24, "/aoman", "傲慢"},
    {25, "/jie", "饥饿"},
    {26, "/kun", "困"},
    {27, "/jingkong", "惊恐"},
    {28, "/liuhan", "流汗"},
    {29, "/hanxiao", "憨笑"},
    {30, "/dabing", "大兵"},
    {31, "/fendou", "奋斗"},
    {32, "/zhouma", "咒骂"},
    {33, "/yiwen", "疑问"},
    {34, "/xu", "嘘"},
    {35, "/yun", "晕"},
    {36, "/zhemo", "折磨"},
    {37, "/shuai", "衰"},
    {38, "/kulou", "骷髅"},
    {39, "/qiaoda", "敲打"},
    {40, "/zaijian", "再见"},
    {41, "/chahan", "擦汗"},
    {42, "/koubi", "抠鼻"},
    {43, "/guzhang", "鼓掌"},
    {44, "/qiu", "糗大了"},
    {45, "/huaixiao", "坏笑"},
    {46, "/zuohengheng", "左哼哼"},
    {47, "/youhengheng", "右哼哼"},
    {48, "/haqian", "哈欠"},
    {49, "/bishi", "鄙视"},
    {50, "/weiqu", "委屈"},
    {51, "/kuaikule", "快哭了"},
    {52, "/yinxian", "阴险"},
    {53, "/qinqin", "亲亲"},
    {54, "/xiaren", "吓人"},
    {55, "/kelian", "可怜"},
    {56, "/caidao", "菜刀"},
    {57, "/xigua", "西瓜"},
    {58, "/pijiu", "啤酒"},
    {59, "/lanqiu", "篮球"},
    {60, "/pingpang", "乒乓"},
    {61, "/kafei", "咖啡"},
    {62, "/rice", "饭"},
    {63, "/zhutou", "猪头"},
    {64, "/meigui", "玫瑰"},
    {65, "/diaoxie", "凋谢"},
    {66, "/shiai", "示爱"},
    {67, "/aixin", "爱心"},
    {68, "/xinsui", "心碎"},
    {69, "/dangao", "蛋糕"},
    {70, "/shandian", "闪电"},
    {71, "/zhadan", "炸弹"},
    {72, "/dao", "刀"},
    {73, "/zuqiu", "足球"},
    {74, "/piaochong", "瓢虫"},
    {75, "/bianbian", "便便"},
    {76, "/yueliang", "月亮"},
    {77, "/taiyang", "太阳"},
    {78, "/liwu", "礼物"},
    {79, "/yongbao", "拥抱"},
    {80, "/qiang", "强"},
    {81, "/ruo", "弱"},
    {82, "/woshou", "握手"},
    {83, "/shengli", "胜利"},
    {84, "/baoquan", "抱拳"},
    {85, "/gouyin", "勾引"},
    {86, "/quantou", "拳头"},
    {87, "/chajing", "差劲"},
    {88, "/aini", "爱你"},
    {89, "/NO", "NO"},
    {90, "/OK", "OK"},
    {91, "/aiqing", "爱情"},
    {92, "/feiwen", "飞吻"},
    {93, "/fadou", "发抖"},
    {94, "/tiaotiao", "跳跳"},
    {95, "/ouhuo", "怄火"},
    {96, "/zhuanquan", "转圈"},
    {97, "/ketou", "磕头"},
    {98, "/huitou", "回头"},
    {99, "/tiaosheng", "跳绳"},
    {100, "/huishou", "挥手"},
    {101, "/jidong", "激动"},
    {102, "/dance", "街舞"},
    {103, "/xianwen", "献吻"},
    {104, "/zuotaiji", "左太极"},
    {105, "/youtaiji", "右太极"},
}};

} // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const Emoticon> builtinEmoticons()
{
    return kEmoticons;
}

QString emoticonResource(int number)
{
    // Joins the resource folder to the file name, so number 1 becomes ":/faces/0.gif".
    return QStringLiteral(":/faces/") + emoticonFileName(number);
}

QString emoticonFileName(int number)
{
    // Files are numbered from zero, so emoticon n is file n-1: 105 gives "104.gif". Any int is
    // taken as it is, and 0 gives "-1.gif".
    return QString::number(number - 1) + QStringLiteral(".gif");
}

} // namespace qor
