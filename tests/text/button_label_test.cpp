// The text code draws the labels of action buttons: while its services are installed a button's given
// label shows on the button's face; without them the face stays bare.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "foundation/text_style.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/box_renderers.h"
#include "render/draw_port.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/fixture_sketch.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace button_label_test {

class ButtonLabelTest : public ::testing::Test {
 protected:
  // The dark pixels of the face's middle, clear of its bevel, after the button was drawn.
  int DarkPixelsOnFace(GObj* button) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFFFFFFFF);
    DeviceContext* dc = CreateDeviceContext(&image);
    DrawPort port{};
    InitDrawPort(&port, dc);
    SetPortMode(kPortModeGraphics, &port);
    DrawActionButtonObject(&port, button);
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
    int dark = 0;
    for (int y = 24; y <= 44; ++y)
      for (int x = 30; x <= 110; ++x)
        if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
  }

  vmrtest::FixtureBoxes boxes_;
  vmrtest::FixtureSketch sketch_;
};

TEST_F(ButtonLabelTest, TheTextServicesDrawAButtonsLabelOnItsFace) {
  auto text = std::make_unique<TextServicesScope>();
  GObj* button = vmrtest::MakeFixtureButton({20, 20, 120, 50}, 0x0000FF);
  button->textStyle[kStyleSize] = 14;
  for (int word : {kStyleRed, kStyleGreen, kStyleBlue}) button->textStyle[word] = 1;  // black
  SetGivenLabel(button, u"Go", 0);
  EXPECT_GT(DarkPixelsOnFace(button), 10);
  text.reset();
  EXPECT_EQ(DarkPixelsOnFace(button), 0);
  FreeLabelTextRecord(&button->label);
}

}  // namespace button_label_test
