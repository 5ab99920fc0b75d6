/*
 * Checks the port through which drawing switches between a borrowed device context and
 * anti-aliased graphics, mostly on images whose pixels can be read back. In dc mode the port holds
 * the device context; in graphics mode it has given it back, and only then is a painter to be had.
 * Scopes, pushes, drawing sections and sketch port acquisitions are built on this switch and must
 * restore the mode they found. They also keep shared state: a mode stack, a section level, the
 * last font and pen, and the device context remembered for xor lines. The tests therefore close
 * what they open.
 */
#include "render/draw_port.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "model/rect16.h"
#include "render/print_layout.h"
#include "tests/support/recording_port.h"

namespace draw_port_test {

// Fully opaque, so a premultiplied image gives back exactly this value for a pixel that was not
// touched.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// An opaque image with a device context over it.
struct Surface {
  // The device context draws into this very member through its address, so a Surface must stay
  // where it was made.
  QImage image;
  DeviceContext* dc;
  explicit Surface(int width = 16, int height = 16) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
    image.fill(kWhite);
    dc = CreateDeviceContext(&image);
  }
  // The destructor's body runs before the members are destroyed, so the device context goes before
  // the image under it.
  ~Surface() { DeleteDeviceContext(dc); }
  // The bytes are copied, which makes the result a snapshot that later drawing does not change.
  // constBits also avoids detaching the image.
  QByteArray Bytes() const { return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()); }
  // The columns of a row that are no longer white, as a string of '#' and '.'.
  std::string Row(int y) const {
    std::string row;
    // White drawn over white also counts as untouched, which matters for shapes with a white
    // brush.
    for (int x = 0; x < image.width(); ++x) row += image.pixel(x, y) == kWhite ? '.' : '#';
    return row;
  }
};

// A port that starts in mode 0 with a window device context over its own surface.
struct WindowPort {
  Surface surface;
  DrawPort port{};
  // The port has a window device context but no graphics yet, so whatever needs graphics must make
  // them from it.
  WindowPort() { port.WindowDc = surface.dc; }
  // Runs before the surface is destroyed, while the device context used by the graphics still
  // exists.
  ~WindowPort() { FreeGraphicsHolder(&port); }
};

// x goes into the low half and y into the high half: (3, 12) gives 0x000C0003. The cast to 16 bits
// keeps the sign bits of a negative x out of y.
uint32_t Pack(int x, int y) { return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16); }

TEST(DrawPortModes, SettingTheModeAPortIsInChangesNothing) {
  Surface surface;
  DrawPort port;
  InitDrawPort(&port, surface.dc);
  ASSERT_EQ(port.Mode, kPortModeDc);
  DeviceContext* hdc = port.Hdc;
  ASSERT_NE(hdc, nullptr);

  // The return value is the mode before the call, which a caller can use to switch back.
  EXPECT_EQ(SetPortMode(kPortModeDc, &port), kPortModeDc);
  EXPECT_EQ(port.Hdc, hdc);
  // A second borrow would have been refused and the refusal kept.
  EXPECT_EQ(port.Graphics->GraphicsObject->LastStatus, 0u);

  GraphicsContext* graphics = port.Graphics->GraphicsObject->Handle;
  GraphicsStatus status = kGraphicsOk;
  EXPECT_EQ(GraphicsPainter(graphics, &status), nullptr) << "anti-aliased drawing waits while the dc is lent";
  EXPECT_EQ(status, kGraphicsObjectBusy);

  // Going to graphics mode returns the borrowed context, so the port's Hdc is cleared and the
  // painter becomes available.
  EXPECT_EQ(SetPortMode(kPortModeGraphics, &port), kPortModeDc);
  EXPECT_EQ(port.Hdc, nullptr);
  EXPECT_NE(GraphicsPainter(graphics, &status), nullptr);
  // The same switch with its arguments the other way round; it reports the previous mode as well.
  EXPECT_EQ(SetPortMode(&port, kPortModeDc), kPortModeGraphics);
  EXPECT_EQ(port.Hdc, hdc);
  EXPECT_EQ(port.Graphics->GraphicsObject->LastStatus, 0u);
  FreeGraphicsHolder(&port);
  EXPECT_EQ(port.Mode, kPortModeNone);
  EXPECT_EQ(port.Graphics, nullptr);
}

TEST(DrawPortModes, ScopeBorrowsAndGivesBack) {
  Surface surface;
  DrawPort port;
  InitDrawPort(&port, surface.dc);
  // Starting in graphics mode means that the scope really has to borrow the context and return it.
  SetPortMode(kPortModeGraphics, &port);
  PortModeScope scope = BeginPortModeScope(&port);
  EXPECT_EQ(port.Mode, kPortModeDc);
  EXPECT_NE(port.Hdc, nullptr);
  EndPortModeScope(scope);
  EXPECT_EQ(port.Mode, kPortModeGraphics);
  EXPECT_EQ(port.Hdc, nullptr);
  FreeGraphicsHolder(&port);
}

TEST(DrawPortModes, PushAndPopRestoreTheModeFound) {
  for (DrawPortMode start : {kPortModeNone, kPortModeDc, kPortModeGraphics}) {
    SCOPED_TRACE(start);
    WindowPort window;
    // A start in mode none leaves the port bare, so the push has to make the graphics itself.
    if (start != kPortModeNone) {
      AttachGraphicsToPort(&window.port, MakeDcGraphicsHolder(window.surface.dc));
      SetPortMode(start, &window.port);
    }
    PushPortMode(&window.port);
    EXPECT_EQ(window.port.Mode, kPortModeDc);
    EXPECT_NE(window.port.Hdc, nullptr);
    PopPortMode(&window.port);
    EXPECT_EQ(window.port.Mode, start);
    EXPECT_EQ(PortModeDepth(), 0);
    // Graphics made by the push are dropped by the pop, while a holder attached beforehand stays.
    EXPECT_EQ(window.port.Graphics == nullptr, start == kPortModeNone);
    // The context is on loan after the pop only if it was on loan before the push.
    EXPECT_EQ(window.port.Hdc != nullptr, start == kPortModeDc);
  }
}

TEST(DrawPortModes, PortWithoutGraphicsStaysInModeNone) {
  DrawPort port{};
  // This port has neither graphics nor a window context to make them from, so there is nothing to
  // borrow and the mode stays as it was.
  EXPECT_EQ(SetPortMode(kPortModeDc, &port), kPortModeNone);
  EXPECT_EQ(port.Mode, kPortModeNone);
  PopPortMode(&port);  // nothing pushed
  EXPECT_EQ(port.Mode, kPortModeNone);
}

TEST(DrawPortSections, InnerSectionDropsItsFontAndTheOuterOneStays) {
  Surface surface;
  DrawPort port;
  InitDrawPort(&port, surface.dc);
  // Remembered so that the end of the test can tell whether the context got its first font back.
  GdiHandle screenFont = GetCurrentObject(port.Hdc, kObjFont);

  BeginPortDrawing(&port);
  GdiHandle outer = CreateFontObject(QFont("DejaVu Sans", 12));
  // Caching hands the font to the open section, which deletes it when it ends. Creating and
  // selecting it would not be enough for that.
  ASSERT_EQ(CachePortObject(outer), 1);
  SelectObject(port.Hdc, outer);
  LastSelectedFont.Font = outer;

  BeginPortDrawing(&port);
  EXPECT_EQ(PortSectionLevel(), 2);
  GdiHandle inner = CreateFontObject(QFont("DejaVu Sans", 20));
  ASSERT_EQ(CachePortObject(inner), 1);
  SelectObject(port.Hdc, inner);
  // The key is marked as valid, so the check after the inner section can show that the mark is
  // taken away.
  LastSelectedFont = {inner, {1, 2, 3, 4, 5, 6, 7, 8}, 1};
  // Ending the inner section selects the outer font again and deletes only what was cached at this
  // level.
  EndPortDrawing(&port);

  EXPECT_EQ(GetObjectType(inner), 0) << "the inner font is deleted";
  EXPECT_EQ(GetObjectType(outer), kObjFont);
  EXPECT_EQ(GetCurrentObject(port.Hdc, kObjFont), outer);
  EXPECT_EQ(LastSelectedFont.Font, outer);
  EXPECT_EQ(LastSelectedFont.KeyValid, 0) << "the inner font's key does not describe the outer font";

  EndPortDrawing(&port);
  EXPECT_EQ(PortSectionLevel(), 0);
  EXPECT_EQ(GetObjectType(outer), 0);
  EXPECT_EQ(GetObjectType(screenFont), kObjFont) << "the font found at the start is not ours to delete";
  EXPECT_EQ(GetCurrentObject(port.Hdc, kObjFont), screenFont);
  FreeGraphicsHolder(&port);
}

TEST(DrawPortSections, DeletedStylePenIsForgotten) {
  Surface surface;
  DrawPort port;
  InitDrawPort(&port, surface.dc);
  BeginPortDrawing(&port);
  GdiHandle pen = CreatePen(kPenSolid, 2, 0x0000FF);
  CachePortObject(pen);
  // Sets the record of the last pen by hand, as if a style had selected it.
  LastStylePen = {pen, 0x0000FF, 2, port.Hdc};
  EndPortDrawing(&port);
  // A record that outlived its pen could match a later request for the same colour and width and
  // hand out a dead handle.
  EXPECT_EQ(LastStylePen.Pen, 0u);
  EXPECT_EQ(GetObjectType(pen), 0);
  FreeGraphicsHolder(&port);
}

TEST(DrawPortSections, SectionOnABarePortMakesAndDropsItsGraphics) {
  WindowPort window;
  // The port has no graphics, so the section makes them and must drop them again; otherwise the
  // port would stay in graphics mode.
  BeginPortDrawing(&window.port);
  EXPECT_EQ(window.port.Mode, kPortModeGraphics);
  EXPECT_NE(window.port.Graphics, nullptr);
  EndPortDrawing(&window.port);
  EXPECT_EQ(window.port.Mode, kPortModeNone);
  EXPECT_EQ(window.port.Graphics, nullptr);
  // The refusal tells the caller that no section will delete the object.
  EXPECT_EQ(CachePortObject(GetStockObject(kBlackPen)), 0) << "no section is open";
}

TEST(DrawPortSections, SectionWithoutMemoryOpensNothing) {
  // Memory kept from earlier sections would let the next one open without an allocation, so it is
  // freed before allocations are made to fail.
  FreePortCaches();
  WindowPort window;
  SetEngineHeapFailures(0, -1);
  BeginPortDrawing(&window.port);
  // Allocation is restored before the checks, so that only the opening of the section meets the
  // failure.
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(PortSectionLevel(), 0);
  EXPECT_EQ(window.port.Mode, kPortModeNone);
  // Ending a section that never opened must not take the level below 0.
  EndPortDrawing(&window.port);
  EXPECT_EQ(PortSectionLevel(), 0);
}

// A shell with one sketch view whose port the tests hand out.
class ViewHost : public HostServices {
 public:
  // Installs itself on construction and keeps the host it replaces. The destructor puts that one
  // back, so a ViewHost has to end before any host installed earlier.
  explicit ViewHost(DrawPort* view) : view_(view) { previous_ = SetHostServices(this); }
  ~ViewHost() override { SetHostServices(previous_); }
  int GetCurrentSketchPort(DrawPort** port) override {
    *port = view_;
    return view_ ? 1 : 0;
  }
  void RevealTextFormatBar() override { ++reveals; }
  // Counts the requests to show the text format bar.
  int reveals = 0;

 private:
  DrawPort* view_;
  HostServices* previous_;
};

TEST(SketchPort, WithoutAViewTheDesktopPortServes) {
  DrawPort* port = AcquireSketchPort(nullptr);
  EXPECT_EQ(port, DesktopPort());
  EXPECT_EQ(port->Mode, kPortModeGraphics);
  EXPECT_NE(port->Graphics, nullptr);
  // The release undoes what the acquisition made, which leaves the desktop port bare for the next
  // user.
  ReleaseSketchPort(port);
  EXPECT_EQ(port->Mode, kPortModeNone);
  EXPECT_EQ(port->Graphics, nullptr);
}

TEST(SketchPort, NestedAcquisitionsKeepTheOuterPortDrawing) {
  WindowPort view;
  ViewHost host(&view.port);
  DrawPort* outer = AcquireSketchPort(nullptr);
  ASSERT_EQ(outer, &view.port);
  // Kept to show that the inner releases do not replace or free the graphics of the outer user.
  GraphicsHolder* holder = outer->Graphics;
  ASSERT_NE(holder, nullptr);

  // A helper handed the port acquires and releases it again.
  EXPECT_EQ(AcquireSketchPort(outer), outer);
  ReleaseSketchPort(outer);
  // The inner release must leave the port drawing, because the outer caller still holds it.
  EXPECT_EQ(outer->Graphics, holder);

  // The view is busy, so a second acquisition gets the desktop port.
  DrawPort* second = AcquireSketchPort(nullptr);
  EXPECT_EQ(second, DesktopPort());
  // Releasing the desktop port must not touch the view's port, which is still in use.
  ReleaseSketchPort(second);
  EXPECT_EQ(outer->Graphics, holder);

  ReleaseSketchPort(outer);
  // Only the release that matches the first acquisition drops the graphics.
  EXPECT_EQ(view.port.Graphics, nullptr);
  EXPECT_EQ(view.port.Mode, kPortModeNone);
}

TEST(XorLine, DrawingTheCaretTwiceRestoresTheImage) {
  Surface surface;
  // A pattern instead of plain white makes a misplaced or wrongly inverted pixel visible.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) surface.image.setPixel(x, y, 0xFF000000u | uint32_t(x * 16 + y) * 0x010203u);
  QByteArray before = surface.Bytes();
  QImage original = surface.image.copy();
  // With no tracker to finish, this call makes the surface's context the remembered one, on which
  // the lines without a port are then drawn.
  EndXorTracking(nullptr, surface.dc);

  DrawXorLine(nullptr, Pack(3, 2), Pack(3, 12), 0);
  // Xor with 0x00FFFFFF inverts the colour and leaves alpha alone.
  EXPECT_EQ(surface.image.pixel(3, 2), original.pixel(3, 2) ^ 0x00FFFFFFu);
  EXPECT_EQ(surface.image.pixel(3, 11), original.pixel(3, 11) ^ 0x00FFFFFFu);
  // The end point is not part of the line, so the inverted pixels run from y = 2 to 11.
  EXPECT_EQ(surface.image.pixel(3, 12), original.pixel(3, 12));
  DrawXorLine(nullptr, Pack(3, 2), Pack(3, 12), 0);
  // Inverting the same pixels twice gives the old values, which is how a caret is erased without
  // saving what lies under it.
  EXPECT_EQ(surface.Bytes(), before);
  // The context ends with the surface, so it must not stay remembered.
  ForgetXorDeviceContext();
}

TEST(XorLine, OnTheViewOnlyWhileItsWindowIsRemembered) {
  WindowPort window;
  AttachGraphicsToPort(&window.port, MakeDcGraphicsHolder(window.surface.dc));
  QByteArray before = window.surface.Bytes();

  ForgetXorDeviceContext();
  DrawXorLine(&window.port, Pack(1, 1), Pack(10, 1), 1);
  // No context is remembered at this point, so the line is dropped without a trace.
  EXPECT_EQ(window.surface.Bytes(), before);

  // The window repaints what was drawn into its back buffer.
  static std::vector<QRect> drawn;
  // The list is static so that a hook without captures can reach it. It would keep its entries
  // between runs, hence the clear.
  drawn.clear();
  SetDrawnHook(
      window.surface.dc, [](void*, const QRect& r) { drawn.push_back(r); }, nullptr);

  ViewHost host(&window.port);
  DrawPort* found = nullptr;
  // This call does more than ask: it also remembers the view's context for xor lines and has the
  // text format bar revealed, so the same line as before is drawn from here on.
  EXPECT_EQ(IsSketchViewVisible(&found, 1), 1);
  EXPECT_EQ(found, &window.port);
  EXPECT_EQ(host.reveals, 1);
  DrawXorLine(&window.port, Pack(1, 1), Pack(10, 1), 1);
  EXPECT_EQ(window.surface.Row(1), ".#########......") << "inverted, the end point left out";
  EXPECT_EQ(window.port.Mode, kPortModeGraphics) << "the mode found comes back";
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(drawn[0].contains(QRect(1, 1, 9, 1)));

  // The tracker describes the line just drawn, from (1, 1) to (10, 1), and marks it as still on
  // the screen.
  XorLineTracker tracker = {Pack(5, 5), Pack(5, 5), Pack(1, 1), Pack(10, 1), 1};
  // Ending the tracking draws that line a second time to erase it, clears the mark and, with no
  // new context given, forgets the old one.
  EndXorTracking(&tracker, nullptr);
  EXPECT_EQ(window.surface.Bytes(), before);
  EXPECT_EQ(tracker.LineDrawn, 0);
  EXPECT_EQ(XorDeviceContext(), nullptr);
}

TEST(RasterRules, RectanglesAndLinesLeaveOutTheRightAndBottomEdges) {
  struct Case {
    const char* name;
    void (*draw)(DeviceContext* dc);
    const char* rows[3];  // rows 2, 4 and 7
  };
  const char* blank = "................";
  // With the null pen, row 7 and column 7 stay empty: no outline is drawn there, and the brush
  // stops one pixel earlier. With a pen the outline fills them. The white interior of the first
  // case reads as untouched.
  const Case cases[] = {
      {"Rectangle with a pen and a white brush",
       [](DeviceContext* dc) { Rectangle(dc, 2, 2, 8, 8); },
       {"..######........", "..#....#........", "..######........"}},
      {"Rectangle with the null pen",
       [](DeviceContext* dc) {
         SelectObject(dc, GetStockObject(kNullPen));
         SelectObject(dc, GetStockObject(kBlackBrush));
         Rectangle(dc, 2, 2, 8, 8);
       },
       {"..#####.........", "..#####.........", blank}},
      {"FillRect",
       [](DeviceContext* dc) { FillRect(dc, 2, 2, 8, 8, GetStockObject(kBlackBrush)); },
       {"..######........", "..######........", "..######........"}},
      {"LineTo",
       [](DeviceContext* dc) {
         // From x = 2 to 8 the line sets six pixels, 2 to 7.
         MoveToEx(dc, 2, 4);
         LineTo(dc, 8, 4);
       },
       {blank, "..######........", blank}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new surface for each case keeps selected pens and brushes from reaching the next one.
    Surface surface;
    c.draw(surface.dc);
    EXPECT_EQ(surface.Row(2), c.rows[0]);
    EXPECT_EQ(surface.Row(4), c.rows[1]);
    EXPECT_EQ(surface.Row(7), c.rows[2]);
    // Row 8 is the bottom edge named in the calls, and it stays out in all four cases.
    EXPECT_EQ(surface.Row(8), blank);
  }
}

TEST(RasterRules, SavedStateComesBack) {
  Surface surface;
  GdiHandle pen = CreatePen(kPenSolid, 1, 0x0000FF);
  GdiHandle original = GetCurrentObject(surface.dc, kObjPen);
  int depth = SaveDC(surface.dc);
  SelectObject(surface.dc, pen);
  SetROP2(surface.dc, kR2Not);
  SaveDC(surface.dc);
  // Restoring to the first saved depth drops the second save as well, which is why the restore
  // further down finds nothing.
  EXPECT_TRUE(RestoreDC(surface.dc, depth));
  EXPECT_EQ(GetCurrentObject(surface.dc, kObjPen), original);
  // SetROP2 returns the mode it replaces, so this shows that kR2Not was undone.
  EXPECT_EQ(SetROP2(surface.dc, kR2CopyPen), kR2CopyPen);
  EXPECT_FALSE(RestoreDC(surface.dc, -1)) << "nothing saved any more";
  // The restore has put the original pen back, so this one is no longer selected when it is
  // deleted.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(surface.dc, pen), 0u) << "a deleted object cannot be selected";
}

TEST(PortFills, FillsUseThePortColoursOnTheRasterSide) {
  vmrtest::RecordingPort recording;
  DrawPort* port = recording.port();
  port->BackgroundColour = 0x00FF00;
  // The fills have to leave graphics mode for the raster side and come back, which the mode check
  // after them confirms.
  SetPortMode(kPortModeGraphics, port);
  FillRectHighlight(port, Rect16{10, 20, 30, 40});
  FillRectBackground(Rect16{1, 2, 3, 4}, port);
  EXPECT_EQ(port->Mode, kPortModeGraphics);

  ASSERT_EQ(recording.calls().size(), 2u);
  const vmrtest::RecordedCall& highlight = recording.calls()[0];
  Colorref tint = port->SelectionTintColour;
  Colorref system = SystemHighlightColour();
  // The tint is the system highlight averaged with white, channel by channel and truncated: 0x33
  // gives (51 + 255) / 2 = 153.
  for (int shift = 0; shift < 24; shift += 8) EXPECT_EQ((tint >> shift) & 0xFF, (((system >> shift) & 0xFF) + 255) / 2);
  EXPECT_EQ(highlight.brushColour, ColorrefToQColor(tint));
  // The four numbers of the rectangle are its edges, so it is 20 wide and 20 high.
  EXPECT_EQ(highlight.bounds, QRectF(QPointF(10, 20), QPointF(30, 40)));
  EXPECT_FALSE(highlight.antialiased);
  EXPECT_EQ(recording.calls()[1].brushColour, QColor(0, 255, 0));
}

TEST(PortFills, BackgroundIsFilledUnlessWhite) {
  // Static so that the callback can read the colour of the current pass without a capture.
  static Colorref background;
  SketchRenderLinks links{};
  links.BackgroundColour = [](Colorref* colour) {
    *colour = background;
    return 1;
  };
  SketchRenderLinksInstaller withBackground(links);
  for (Colorref colour : {Colorref(0xFFFFFF), Colorref(0x336699)}) {
    background = colour;
    vmrtest::RecordingPort recording;
    recording.port()->PaintRect = {0, 0, 50, 60};
    FillPortBackground(recording.port());
    if (colour == 0xFFFFFF) {
      // White leaves no call at all, not even a white fill.
      EXPECT_TRUE(recording.calls().empty());
    } else {
      ASSERT_EQ(recording.calls().size(), 1u);
      EXPECT_EQ(recording.calls()[0].brushColour, ColorrefToQColor(colour));
      EXPECT_EQ(recording.calls()[0].bounds, QRectF(0, 0, 50, 60));
    }
  }
}

}  // namespace draw_port_test
