// What the main window and the readings window show of a decoded reading: the record in
// the log memo and the buffer memo, and the developer memo's lines about bad fields.

#include "app/TGX512_readings_f1.h"
#include "tests/common/GX512Rig.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The rig must stay declared before f1 and p, because members are initialised in the order of
// declaration and both are taken from it.
class DecodeWindow : public testing::Test {
protected:
    DecodeWindow()
    {
        rig.Activate();
        // Counted after Activate, so that lines already in the developer memo do not shift the
        // indexes that the tests use.
        nDevelBefore = int(rig.DevelLines().size());
    }
    QStringList NewDevelLines() const { return rig.DevelLines().mid(nDevelBefore); }

    TGX512Rig rig;
    TGX512f1* f1 = rig.f1;
    THarvest& p = *rig.core;
    int nDevelBefore = 0;
};

TEST_F(DecodeWindow, TheDeveloperMemoNamesEachBadField)
{
    // The fields are "abcd", "512 ", "\351bcd", " -12" and "1". The fourth converts because a
    // leading blank is allowed, which leaves three failures.
    DecodeLine(p, "abcd512 \351bcd -121");
    const QStringList ls = NewDevelLines();
    // Three blocks of six lines: in each, the message is at offset 2 and the quoted code at offset
    // 5, hence 2 and 5, 8 and 11, 14 and 17.
    ASSERT_EQ(ls.size(), 18);
    EXPECT_EQ(ls[2], u"Encountered a string that wasn't a number:abcd"_s);
    EXPECT_EQ(ls[5], u"quote \"Error 19305e\""_s);
    EXPECT_EQ(ls[8], u"Encountered a string that wasn't a number:512 "_s);
    EXPECT_EQ(ls[11], u"quote \"Error 19305f\""_s);
    EXPECT_EQ(ls[14], QString::fromUtf8("Encountered a string that wasn't a number:\u00e9bcd"));
    EXPECT_EQ(ls[17], u"quote \"Error 19305e\""_s);
}

TEST_F(DecodeWindow, AddsTheRecordToBothMemos)
{
    p.UseDataInsDataInsDatumFrmDeviceNArray(0, DecodeLine(p, "0512+2150487-0121"));
    const QString sRecord = u"19305k07,0,255,0512, +215,0487, -012,1,    0"_s;
    EXPECT_EQ(rig.Lines(f1->meLog), QStringList{sRecord});
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).last(), sRecord);
    // Two lines stand in the buffer before the first record, so one reading makes three.
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).size(), 3);
    EXPECT_EQ(rig.core->RecordBuffer().count(), 3); // the memo is the harvest's buffer
}

TEST_F(DecodeWindow, KeepsTheDevicesBytesInTheRecord)
{
    // An octal escape takes at most three digits, so this is the byte \351 followed by "512". That
    // field is no number, yet the record still carries it, since records are built from the text
    // and not from the converted values.
    p.UseDataInsDataInsDatumFrmDeviceNArray(0, DecodeLine(p, "\351512+2150487-0121"));
    EXPECT_EQ(f1->meLog->lineBytes(0), "19305k07,0,255,\351512, +215,0487, -012,1,    0");
    EXPECT_EQ(f1->meBufferForDataToGoToDataFile->lineBytes(2),
              "19305k07,0,255,\351512, +215,0487, -012,1,    0");
}

TEST(DecodeWindowAfterAFailedRead, MakesNoRecord)
{
    // The fixture makes its rig without a set-up step, so this test builds its own in order to put
    // the address into the ini file.
    TGX512Rig rig([](TGX512Seams&, const TTempWorkDir& dir) {
        // No device answers on this address.
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), "[MainElements]\r\nIPAddr=127.0.0.1:1\r\n");
    });
    rig.Activate();
    rig.RunCycles(1);
    EXPECT_EQ(rig.Lines(rig.f1->meLog), QStringList{});
    EXPECT_EQ(rig.Lines(rig.f1->meBufferForDataToGoToDataFile).size(), 2);
}

} // namespace
