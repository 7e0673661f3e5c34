#include "display/DisplayBitmap.h"

#include "CanvasClassScope.h"
#include "core/List.h"

#include <gtest/gtest.h>

namespace {

Display::TDisplayBitmap WithBitmap() {
    Display::TDisplayBitmap b;
    b.Bitmap = Ry::TPtr<TBitmap>(new TBitmap(4, 4, QImage::Format_ARGB32));
    b.Destination = {1, 2, 3, 4};
    return b;
}

} // namespace

TEST(DisplayBitmap, DefaultFollowsTheCanvasTest) {
    EXPECT_FALSE(Display::TDisplayBitmap().HighSpeed) << "the default canvas is the fast one";
    Display::TDisplayBitmap missing;
    {
        const TCanvasClassScope canvas("TCanvasGdiPlus");
        Ry::TList<Display::TDisplayBitmap> list;
        list.Add(WithBitmap());
        missing = list.Get(list.Count() + 1);
    }
    EXPECT_TRUE(missing.HighSpeed);
    EXPECT_EQ(missing.Bitmap.Get(), nullptr);
    EXPECT_EQ(missing.Source.Right, 0);
}

TEST(DisplayBitmap, ListSharesBitmapsAndReleasesThem) {
    Ry::TList<Display::TDisplayBitmap> list;
    list.Add(WithBitmap());
    list.Add(WithBitmap());
    EXPECT_EQ(list.GetRef(1).Bitmap.UseCount(), 1);

    const Display::TDisplayBitmap kept = list.Get(2);
    EXPECT_EQ(kept.Bitmap.UseCount(), 2);
    EXPECT_EQ(kept.Destination.Top, 2);

    list.Swap(1, 2);
    EXPECT_EQ(list.GetRef(1).Bitmap.UseCount(), 2) << "a swap leaves every count where it was";
    EXPECT_EQ(list.GetRef(2).Bitmap.UseCount(), 1);

    list.Set(2, list.GetRef(1));
    EXPECT_EQ(kept.Bitmap.UseCount(), 3);

    list.Clear();
    EXPECT_EQ(kept.Bitmap.UseCount(), 1) << "the copy keeps its bitmap alive";
    EXPECT_EQ(kept.Bitmap->width(), 4);
}
