/*
 * Checks the conversion of text to pinyin letters, to one piece per character and to keypad
 * digits, mostly by tables of input and wanted output. PinyinOf takes a QString and PinyinOfGbk
 * raw GBK bytes, so the byte tests reach broken and unassigned codes. The flags add up: 1 gives
 * whole syllables in place of initials, 2 marks a character without a reading with ?, 4 keeps
 * characters that otherwise drop out.
 */
#include <gtest/gtest.h>

#include "ui/IMCode.h"
#include "shared/Gbk.h"


TEST(PinyinOf, Examples) {
    struct Case {
        const char *text;
        int flags;
        int maxLength;
        const char *want;
    };
    // Flags 6 is 2 + 4, so 鸡-腿 gives J-T where 2 alone gives JT. The limit applies to the output:
    // 3 cuts HANBAO to HAN, and 0 leaves nothing. ASCII words come out whole and in upper case
    // even when initials are asked for, but full-width letters keep their case.
    const Case cases[] = {
        {"汉堡", 2, 255, "HB"},
        {"汉堡", 1, 255, "HANBAO"},
        {"汉堡", 1, 3, "HAN"},
        {"汉堡", 1, 0, ""},
        {"可乐2", 2, 255, "KL2"},
        {"绿茶", 1, 255, "LVCHA"},
        {"女", 1, 255, "NV"},
        {"略", 1, 255, "LUE"},
        {"虐", 1, 255, "NUE"},
        {"去", 1, 255, "QU"},
        {"给", 2, 255, "?"},
        {"给", 1, 255, ""},
        {"佛", 3, 255, "?"},
        {"髟", 2, 255, "?"},
        {"鸡-腿", 2, 255, "JT"},
        {"鸡-腿", 6, 255, "J-T"},
        {"Cola 可乐", 2, 255, "COLAKL"},
        {"Cola 可乐", 5, 255, "COLA KELE"},
        {"汉堡", -1, 255, ""},
        // One reading per character, the one a menu uses.
        {"行长重还乐", 1, 255, "HANGZHANGZHONGHUANLE"},
        // Symbol rows: numbered symbols, Greek letters, full-width ASCII.
        {"①", 2, 255, "1"},
        {"⑿", 2, 255, "12"},
        {"⒈", 2, 255, "1"},
        {"ⅫⅠ", 2, 255, "121"},
        {"β", 2, 255, "B"},
        {"β", 1, 255, "B"},
        {"Ψθ", 1, 255, "PSTH"},
        {"０Ａａ", 2, 255, "0Aa"},
        {"（", 2, 255, ""},
        {"（", 4, 255, "("},
        {"、", 2, 255, "?"},  // a symbol of row A1 has no reading
        {"、", 0, 255, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PinyinOf(QString::fromUtf8(c.text), c.flags, c.maxLength), QString::fromUtf8(c.want))
            << c.text << " flags " << c.flags;
}

TEST(PinyinOf, WordsReadOtherwiseThanTheirCharacters) {
    struct Case {
        const char *text;
        const char *initials;
        const char *full;
    };
    // 重重庆 shows that a word is found in mid-text: the first 重 is read alone as ZHONG, then 重庆 as
    // CHONGQING.
    const Case cases[] = {
        {"重庆小面", "CQXM", "CHONGQINGXIAOMIAN"},
        {"长寿面", "CSM", "CHANGSHOUMIAN"},
        {"长沙臭豆腐", "CSCDF", "CHANGSHACHOUDOUFU"},
        {"长城干红", "CCGH", "CHANGCHENGGANHONG"},
        {"音乐", "YY", "YINYUE"},
        {"快乐", "KL", "KUAILE"},
        {"银行卡", "YHK", "YINHANGKA"},
        {"薄荷茶", "BHC", "BOHECHA"},
        {"番茄炒蛋", "FQCD", "FANQIECHAODAN"},
        {"毛血旺", "MXW", "MAOXUEWANG"},
        // Characters outside the words keep their own reading.
        {"重量", "ZL", "ZHONGLIANG"},
        {"长大", "ZD", "ZHANGDA"},
        {"重重庆", "ZCQ", "ZHONGCHONGQING"},
        {"Cola长沙", "COLACS", "COLACHANGSHA"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PinyinOf(QString::fromUtf8(c.text), 0), QString::fromUtf8(c.initials)) << c.text;
        EXPECT_EQ(PinyinOf(QString::fromUtf8(c.text), PY_FULL), QString::fromUtf8(c.full)) << c.text;
    }
    // The keypad digits follow the letters.
    EXPECT_EQ(LettersToT9(PinyinOf(QString::fromUtf8("重庆小面"), 0)), QStringLiteral("2796"));
}

// The word readings come from the pinyin dictionary converted at build time.
TEST(PinyinOf, MenuWordsReadAsTheDictionaryReadsThem) {
    struct Case {
        const char *text;
        const char *initials;
        const char *full;
    };
    // 茄 alone is JIA but QIE in 番茄 and 茄子, so reading character by character would fail here.
    const Case cases[] = {
        {"咖喱", "GL", "GALI"},
        {"海参", "HS", "HAISHEN"},
        {"茄汁", "QZ", "QIEZHI"},
        {"番茄", "FQ", "FANQIE"},
        {"咖喱鸡饭", "GLJF", "GALIJIFAN"},
        {"红烧茄子", "HSQZ", "HONGSHAOQIEZI"},
        {"空调", "KT", "KONGTIAO"},
        // 长 begins a word it is not in: read as it mostly is at a word's start.
        {"长豆角", "CDJ", "CHANGDOUJIAO"},
        {"长豆角炒肉", "CDJCR", "CHANGDOUJIAOCHAOROU"},
        // Single characters keep their own reading.
        {"长", "Z", "ZHANG"},
        {"还", "H", "HUAN"},
        {"茄", "J", "JIA"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PinyinOf(QString::fromUtf8(c.text), 0), QString::fromUtf8(c.initials)) << c.text;
        EXPECT_EQ(PinyinOf(QString::fromUtf8(c.text), PY_FULL), QString::fromUtf8(c.full)) << c.text;
    }
}

// Pieces stay aligned with characters: the dropped - of A番茄-2 leaves an empty piece, so five
// characters give five pieces. Negative flags give an empty list, not a list of empty pieces.
TEST(PinyinPieces, OnePiecePerCharacterReadInItsWord) {
    EXPECT_EQ(PinyinPieces(QString::fromUtf8("番茄"), PY_FULL), (QStringList{"FAN", "QIE"}));
    EXPECT_EQ(PinyinPieces(QString::fromUtf8("A番茄-2"), PY_MARK_UNKNOWN), (QStringList{"A", "F", "Q", "", "2"}));
    EXPECT_EQ(PinyinPieces(QString::fromUtf8("给"), PY_MARK_UNKNOWN), QStringList{"?"});
    EXPECT_TRUE(PinyinPieces(QString(), PY_FULL).isEmpty());
    EXPECT_TRUE(PinyinPieces(QString::fromUtf8("番茄"), -1).isEmpty());
}

TEST(PinyinOf, RawGbkBytes) {
    struct Case {
        const char *hex;
        int flags;
        const char *wantHex;
    };
    // In 4181 the final 81 has no byte to pair with, and in 8130 the 30 is too low for a trail, so
    // both are taken byte by byte; 81ff is taken as one pair and gives a single ?.
    const Case cases[] = {
        {"a2d9", 2, "31"},        // circled one
        {"a2d0", 2, "3132"},      // bracketed twelve
        {"a2a0", 2, "3f"},        // row A2 below A1: no reading
        {"a2ab", 2, ""},          // an unused numbered symbol: empty piece
        {"4181", 2, "41"},        // last byte 0x81 alone: single byte, dropped
        {"4181", 4, "4181"},      // kept with flag 4
        {"8130", 4, "8130"},      // trail below 0x40: two single bytes
        {"d7fa", 2, "3f"},        // unassigned code
        {"ffa1", 2, "3f"},        // beyond the table
        {"81ff", 2, "3f"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PinyinOfGbk(QByteArray::fromHex(c.hex), c.flags, 255).toHex(), QByteArray(c.wantHex)) << c.hex;
}

TEST(PinyinOf, EveryGb2312CharacterHasAReadingButThree) {
    QStringList without;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            QByteArray code(2, 0);
            code[0] = char(lead);
            code[1] = char(trail);
            // Without the mark a missing reading would come back empty and not as ?, and would not
            // be collected.
            const QByteArray py = PinyinOfGbk(code, PY_FULL | PY_MARK_UNKNOWN, 255);
            if (py == "?") {
                without << gbk::Decode(code);
            } else {
                EXPECT_TRUE(py.size() >= 1 && py.size() <= 6) << code.toHex().constData() << " " << py.constData();
            }
        }
    }
    // The eight are the three characters named below and the five codes D7FA to D7FE, which GB2312
    // leaves unassigned.
    EXPECT_EQ(without.size(), 8);
    for (const char *c : {"佛", "给", "髟"}) EXPECT_TRUE(without.contains(QString::fromUtf8(c))) << c;
}

TEST(LettersToT9, Digits) {
    struct Case {
        const char *text, *want;
    };
    // Cola-1 becomes 26521: C 2, o 6, l 5, a 2, the - dropped and the 1 kept. Chinese characters
    // are dropped too, so they have to go through PinyinOf first.
    const Case cases[] = {
        {"HB", "42"},       {"Cola-1", "26521"},        {"", ""},
        {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999"},
        {"0 1?9", "019"},   {"可乐KL", "55"},
    };
    for (const Case &c : cases) EXPECT_EQ(LettersToT9(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
}

TEST(IsAllDigits, Cases) {
    // Empty text counts as all digits, so a caller that needs a number must test for emptiness
    // itself.
    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_TRUE(IsAllDigits(QStringLiteral("0123456789")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("12a")));
    // Full-width digits are digits to Unicode, and QChar::isDigit would let them pass; here ASCII
    // 0 to 9 is what counts.
    EXPECT_FALSE(IsAllDigits(QStringLiteral("１２")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral(" 12")));
}
