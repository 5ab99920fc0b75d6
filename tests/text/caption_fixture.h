#pragma once
// A sketch with the caption class and the text services installed, drawing on a fake text port.
#include <gtest/gtest.h>

#include <initializer_list>

#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_sketch.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace texttest {

class CaptionTest : public ::testing::Test {
 protected:
  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  TextServicesScope text_;
  CaptionClassScope captions_;  // before the sketch: its captions are freed by their class
  vmrtest::FakeTextPort port_;
  vmrtest::FixtureSketch sketch_;

  // A caption of a method showing a tree (taken over) at (x, y), added to the sketch with its parents.
  GObj* AddCaption(MfsNode* tree, int16_t x, int16_t y, ConstraintIndex method = Method::kFree,
                   GenusIndex genus = Genus::kCaption, std::initializer_list<GObj*> parents = {}) {
    GObj* caption = sketch_.Add(ObjClass::kCaption, method, genus, parents);
    TextContent content{tree, {}, x, y};
    EXPECT_EQ(SetTextObjectContent(caption, &content), 1);
    return caption;
  }
};

}  // namespace texttest
