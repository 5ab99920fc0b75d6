#pragma once
// Pictures inside formatted text: a reference to a picture shows the picture itself, scaled into a box as
// tall as one and a half lines of the text around it, or its name.
#include "model/class_table.h"

struct GObj;
struct TextRefInterface;

// The display kinds a picture reference offers: its name copied, or the picture drawn live.
constexpr uint32_t kPictureNameReference = 11;
constexpr uint32_t kLivePictureReference = 17;

// The text-reference interface of pictures (class 16).
const TextRefInterface* PictureTextRefInterface(const GObj* object);

// Installs the picture class's text-reference interface for the scope's lifetime.
class PictureReferencesScope {
 public:
  PictureReferencesScope();

 private:
  GObjClassRowInstaller row_;
};
