// The progress of a long list: no box for work under a second, a box with
// "Abbrechen" after it, brought up to date every 50 ms, and its button
// stopping the list. Driven by a set clock and a scripted box.

#include "finish/results/ErgListProgress.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

class ScriptedBox final : public IProgressBox
{
public:
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void SetRange(int s, int m) override
    {
        step = s;
        max = m;
        position = 0;
    }
    void StepIt() override { position = std::min(position + step, max); }
    void SetText(const QString &) override {}
    QString Text() const override { return {}; }
    void SetSubText(const QString &) override {}
    void SetCancellable(bool on) override { cancellable = on; }
    bool Cancelled() override
    {
        ++looks;
        return cancelNow;
    }

    bool shown = false, cancellable = false, cancelNow = false;
    int step = 0, max = 0, position = 0, looks = 0;
};

class ListProgressTest : public ::testing::Test
{
protected:
    ListProgressTest() : scoped(&clock) {}

    TErgListProgress::TBoxMaker maker()
    {
        return [this] {
            ++made;
            auto b = std::make_unique<ScriptedBox>();
            box = b.get();
            return b;
        };
    }

    FixedClock clock;
    ScopedClock scoped;
    int made = 0;
    ScriptedBox *box = nullptr;
};

TEST_F(ListProgressTest, WorkUnderASecondShowsNoBox)
{
    TErgListProgress progress(maker(), 1000);
    for (int i = 0; i < 1000; ++i) {
        clock.advanceMs(i % 2);   // 500 ms in all
        ASSERT_TRUE(progress.Step());
    }
    EXPECT_EQ(made, 0);
}

TEST_F(ListProgressTest, TheBoxComesAfterASecondAndItsButtonStopsTheList)
{
    TErgListProgress progress(maker(), 200);
    for (int i = 0; i < 10; ++i) {
        clock.advanceMs(99);
        ASSERT_TRUE(progress.Step());
    }
    EXPECT_EQ(made, 0);   // 990 ms
    clock.advanceMs(10);
    EXPECT_TRUE(progress.Step());
    ASSERT_EQ(made, 1);
    EXPECT_TRUE(box->shown);
    EXPECT_TRUE(box->cancellable);
    EXPECT_EQ(box->max, 100);
    EXPECT_EQ(box->position, 5);   // 11 of 200 steps
    EXPECT_EQ(box->looks, 1);

    // Within 50 ms the box is neither painted nor asked.
    box->cancelNow = true;
    clock.advanceMs(49);
    EXPECT_TRUE(progress.Step());
    EXPECT_EQ(box->looks, 1);
    EXPECT_EQ(box->position, 5);
    clock.advanceMs(1);
    EXPECT_FALSE(progress.Step());
    EXPECT_EQ(box->position, 6);   // 13 of 200
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_FALSE(progress.Step());   // stays cancelled
    EXPECT_EQ(made, 1);
}

TEST_F(ListProgressTest, TheBarStaysFullWhenTheWorkTakesMoreStepsThanCounted)
{
    TErgListProgress progress(maker(), 4);
    for (int i = 0; i < 10; ++i) {
        clock.advanceMs(1000);
        ASSERT_TRUE(progress.Step());
    }
    ASSERT_EQ(made, 1);
    EXPECT_EQ(box->position, 100);
    EXPECT_TRUE(box->shown);
}

} // namespace
