// The user-interface layer on the headless backend: the progress bar's range rules, the
// message loop's nesting, the default error display and the style manager.
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/ui/forms.h"
#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/style_manager.h"

namespace {

// Resetting the headless backend before and after each test keeps message boxes, posted messages
// and the clock from leaking between tests. The forms are destroyed before the second reset.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_ui::Reset();
    Application->Initialize();
  }
  void TearDown() override {
    Application->DestroyForms();
    headless_ui::Reset();
  }
};

TEST_F(UiTest, ProgressBarKeepsItsRangeAndPositionAsTheControlDoes) {
  struct Step {
    const char* action;
    double value;
    double min, max, position;  // after the step
  };
  // Trace of the middle rows: setting min to 2000 raises max to 2000. With no range left, position
  // 1000 stays even though it lies outside, and the next position of 5 is taken as given. A max of
  // -1 then pulls min down to -1, and max 10 clamps position 123 to 10.
  const std::vector<Step> steps = {
      {"position", 50, 0, 100, 50},
      {"position", 150, 0, 100, 100},   // held at the maximum
      {"position", -5, 0, 100, 0},      // held at the minimum
      {"max", 1000, 0, 1000, 0},
      {"position", 1010, 0, 1000, 1000},
      {"min", 2000, 2000, 2000, 1000},  // raises the maximum; no range, so the position stays
      {"position", 5, 2000, 2000, 5},   // taken unchanged while there is no range
      {"min", 0, 0, 2000, 5},
      {"max", -1, -1, -1, 5},           // a refused size: lowers the minimum
      {"position", 123, -1, -1, 123},
      {"max", 10, -1, 10, 10},
  };
  TcxProgressBar bar(u"bar");
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.action) + " " + std::to_string(s.value));
    // Exactly one setter runs per row, chosen by the row's action text. All three values are then
    // checked together.
    if (std::string(s.action) == "position") bar.SetPosition(s.value);
    if (std::string(s.action) == "min") bar.Properties().SetMin(s.value);
    if (std::string(s.action) == "max") bar.Properties().SetMax(s.value);
    EXPECT_EQ(bar.Properties().Min(), s.min);
    EXPECT_EQ(bar.Properties().Max(), s.max);
    EXPECT_EQ(bar.Position(), s.position);
  }
}

TEST_F(UiTest, QuitRequestMetWhilePumpingTakesEffectBackInTheOuterLoop) {
  Application->CreateForm<TForm>(u"Main");
  std::vector<std::string> trace;
  // The handler asks to quit and then pumps. The expected trace shows that pumping still runs the
  // message already queued and the nested one, and that Terminated stays set. The run ends only
  // once control is back in the outer loop.
  headless_ui::Post([&] {
    trace.push_back("handler starts");
    Application->Terminate();
    headless_ui::Post([&] { trace.push_back("nested message handled"); });
    Application->ProcessMessages();
    trace.push_back(Application->Terminated() ? "handler goes on, run ending" : "not ending");
  });
  headless_ui::Post([&] { trace.push_back("after the handler"); });
  Application->Run();
  EXPECT_EQ(trace, (std::vector<std::string>{"handler starts", "after the handler", "nested message handled",
                                             "handler goes on, run ending"}));
  // No idle processing ran, because the queue never emptied before the quit took effect.
  EXPECT_FALSE(headless_ui::RanIdle());
  EXPECT_EQ(Application->MainForm(), nullptr) << "the forms are freed when the run ends";
}

TEST_F(UiTest, TimersTickOnTheClockAndErrorsInATickAreShown) {
  Application->CreateForm<TForm>(u"Main");
  TTimer timer;
  // With a 100 interval, three ticks put the headless clock at 300. Time advances only through the
  // timers, never through real waiting.
  timer.SetInterval(100);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 3) {
      timer.SetEnabled(false);
      Application->Terminate();
      // The throw comes after Terminate, and the application catches it and shows it once. The
      // full stop in the shown text comes from the rule tested next.
      throw EReadError(u"Stream read error");
    }
  };
  timer.SetEnabled(true);
  Application->Run();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(headless_ui::Now(), 300);
  ASSERT_EQ(headless_ui::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless_ui::MessageBoxes()[0].Text, u"Stream read error.");
}

// "!" and ")" sort before "." so no full stop is added after them. A digit, a Latin letter and a
// Cyrillic letter sort after it and get one. An empty message stays empty.
TEST_F(UiTest, DefaultErrorDisplayAddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const struct {
    const char16_t* message;
    const char16_t* shown;
  } cases[] = {
      {u"data error", u"data error."},
      {u"Already.", u"Already."},
      {u"Ends with a bang!", u"Ends with a bang!"},
      {u"in brackets (x)", u"in brackets (x)"},
      {u"Ends with 7", u"Ends with 7."},
      {u"Кириллица", u"Кириллица."},
      {u"", u""},
  };
  for (const auto& c : cases) {
    // The reset before each case makes every case show exactly one box of its own.
    headless_ui::Reset();
    Application->ShowException(Exception(c.message));
    ASSERT_EQ(headless_ui::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless_ui::MessageBoxes()[0].Text, c.shown);
    EXPECT_EQ(headless_ui::MessageBoxes()[0].Kind, TMessageBoxKind::mbError);
    EXPECT_EQ(headless_ui::MessageBoxes()[0].Caption, Application->Title);
  }
}

TEST_F(UiTest, ShowMessageIsPlainWithTheApplicationTitle) {
  ShowMessage(u"Hello");
  ASSERT_EQ(headless_ui::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless_ui::MessageBoxes()[0].Kind, TMessageBoxKind::mbPlain);
  EXPECT_EQ(headless_ui::MessageBoxes()[0].Text, u"Hello");
}

TEST_F(UiTest, LightStyleComesFromTheResourcesAndAMissingStyleIsNamedInAnErrorBox) {
  EXPECT_TRUE(TStyleManager::TrySetStyle(u"Light", true));
  EXPECT_EQ(TStyleManager::ActiveStyleName(), u"Light");
  ASSERT_NE(headless_ui::AppliedStyle(), nullptr);
  EXPECT_TRUE(headless_ui::MessageBoxes().empty());

  // With true, a missing style is reported in an error box. With false it only returns false, so
  // the box count stays at one.
  EXPECT_FALSE(TStyleManager::TrySetStyle(u"Carbon", true));
  ASSERT_EQ(headless_ui::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless_ui::MessageBoxes()[0].Text, u"Style 'Carbon' not found.");
  EXPECT_FALSE(TStyleManager::TrySetStyle(u"Carbon", false));
  EXPECT_EQ(headless_ui::MessageBoxes().size(), 1u);
}

}  // namespace
