// The message box stand-in: its rectangle by message length, the choice
// places, the click latches, and what it queues on the font shader.
#include <gtest/gtest.h>

#include <string>

#include "Gui/GuiMessageBox.h"
#include "Render/FontShader.h"

TEST(GuiMessageBox, RectangleGrowsFrom120Characters)
{
    const struct
    {
        int length;
        AGuiMessageBox::ARect frame;
    } rows[] = {{0, {0.2f, 0.3f, 0.6f, 0.4f}},
                {119, {0.2f, 0.3f, 0.6f, 0.4f}},
                {120, {0.1f, 0.25f, 0.8f, 0.6f}},
                {400, {0.1f, 0.25f, 0.8f, 0.6f}}};
    for (const auto& row : rows)
    {
        AGuiMessageBox box;
        box.Create("title", std::string(std::size_t(row.length), 'x').c_str());
        EXPECT_EQ(box.GetFrameRect().X, row.frame.X) << row.length;
        EXPECT_EQ(box.GetFrameRect().Y, row.frame.Y) << row.length;
        EXPECT_EQ(box.GetFrameRect().Width, row.frame.Width) << row.length;
        EXPECT_EQ(box.GetFrameRect().Height, row.frame.Height) << row.length;
    }
}

TEST(GuiMessageBox, ChoicesArePlacedAcrossTheFoot)
{
    const struct
    {
        int count;
        float x[4];
    } rows[] = {{1, {0.7f}}, {2, {0.1f, 0.5f}}, {3, {0.1f, 0.1f + 0.8f / 3, 0.1f + 1.6f / 3}}, {4, {0.1f, 0.3f, 0.5f, 0.7f}}};
    for (const auto& row : rows)
    {
        AGuiMessageBox box;
        box.Create("t", "m");
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(box.AddChoice("c"), i + 1);
        box.ArrangeChoices();
        for (int i = 0; i < row.count; ++i)
        {
            EXPECT_FLOAT_EQ(box.GetChoiceRect(i).X, row.x[i]) << row.count << " " << i;
            EXPECT_EQ(box.GetChoiceRect(i).Y, 0.8f);
            EXPECT_EQ(box.GetChoiceRect(i).Width, 0.25f);
            EXPECT_EQ(box.GetChoiceRect(i).Height, 0.18f);
        }
    }
    AGuiMessageBox full;
    for (int i = 0; i < 4; ++i)
        full.AddChoice("c");
    EXPECT_EQ(full.AddChoice("fifth"), 4);
}

TEST(GuiMessageBox, LatchedChoicesComeBackLowerIndexFirst)
{
    AGuiMessageBox box;
    box.Create("t", "m");
    box.AddChoice("a");
    box.AddChoice("b");
    box.AddChoice("c");
    EXPECT_EQ(box.GetClickedChoice(), -1);
    box.LatchClick(2);
    box.LatchClick(0);
    box.LatchClick(7); // no such button
    box.LatchClick(-1);
    EXPECT_EQ(box.GetClickedChoice(), 0);
    EXPECT_EQ(box.GetClickedChoice(), 2);
    EXPECT_EQ(box.GetClickedChoice(), -1);
}

TEST(GuiMessageBox, DrawQueuesTitleTextAndChoicesInsideTheFrame)
{
    AFontShader fonts;
    AGuiMessageBox box;
    box.Draw(800, 600); // not created: nothing
    EXPECT_EQ(fonts.GetRecordCount(), 0);

    box.Create("Loading", "");
    box.SetText("Receiving the level from the host");
    box.AddChoice("Quit");
    box.ArrangeChoices();
    box.Draw(800, 600);
    ASSERT_EQ(fonts.GetRecordCount(), 3);
    EXPECT_STREQ(fonts.GetRecord(0).m_Text, "Loading");
    EXPECT_STREQ(fonts.GetRecord(1).m_Text, "Receiving the level from the host");
    EXPECT_STREQ(fonts.GetRecord(2).m_Text, "[Quit]");
    for (int i = 0; i < fonts.GetRecordCount(); ++i)
    {
        const AFontShader::TextRecord& record = fonts.GetRecord(i);
        EXPECT_GE(record.m_X, 160) << i; // 0.2 .. 0.8 of 800
        EXPECT_LT(record.m_X, 640) << i;
        EXPECT_GE(record.m_Y, 180) << i; // 0.3 .. 0.7 of 600
        EXPECT_LT(record.m_Y, 420) << i;
    }

    // A long message wraps at spaces into lines that stay in the frame.
    fonts.Clear();
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word" + std::to_string(i) + " ";
    box.SetText(words.c_str());
    box.Draw(800, 600);
    ASSERT_GT(fonts.GetRecordCount(), 3);
    std::string joined;
    for (int i = 1; i < fonts.GetRecordCount() - 1; ++i)
    {
        const std::string line = fonts.GetRecord(i).m_Text;
        EXPECT_LE(int(line.size()) * 10, int(0.8f * 0.6f * 800) + 10) << line;
        EXPECT_NE(line.front(), ' ') << line;
        joined += line + " ";
    }
    EXPECT_EQ(joined.substr(0, 6), "word0 ");
}
