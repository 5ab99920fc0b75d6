/*
 * Supplies the base-class answers the engine gets when no shell is installed, and holds the
 * pointer through which Host() reaches the current implementation. Most bodies do nothing or
 * answer with a neutral value, clearing outputs such as menu commands and clipboard data. A few do
 * real work: the font builders, the idle step and the text conversion. These call other virtual
 * methods or engine functions, so a derived class that overrides only FontTableFace or
 * AskMessageBox also changes the methods built on them. SetHostServices swaps the pointer, and
 * passing null brings back the static fallback object.
 */
#include "foundation/host_services.h"

#include <QFont>
#include <QString>

#include <cstdlib>
#include <cstring>

#include "foundation/idle_tasks.h"
#include "foundation/string_groups.h"
#include "foundation/text_encodings.h"
#include "foundation/text_pixel_size.h"
#include "platform/result_codes.h"
#include "platform/symbol_face.h"

int HostServices::ShowMessageDialog(int notice, const std::u16string&, const std::u16string&, uint32_t, int) {
  return notice ? 1 : 2;  // OK for a notice, Cancel for a failure
}
bool HostServices::AskMessageBox(uint32_t, int, const std::u16string&, const std::u16string&) { return false; }
// Goes through the virtual AskMessageBox, so a shell that overrides only that method gets
// captioned alerts as well. The 1 passed as keepIdle lets idle tasks go on while the question is
// up.
int HostServices::AskMessageWithAlertCaption(int captionIndex, const std::u16string& text, uint32_t buttonFlags) {
  return AskMessageBox(buttonFlags, 1, GroupString(9, captionIndex), text) ? 1 : 0;
}
int HostServices::TrackPopupMenuAtSketchPoint(PopupMenu*, uint32_t, uint32_t* command) {
  // The command is cleared as well as the result, so a caller that looks only at the command also
  // sees that nothing was chosen.
  if (command) *command = 0;
  return 0;
}
int HostServices::TrackPopupMenuAtScreen(PopupMenu*, int32_t, int32_t, uint32_t, uint32_t* command) {
  if (command) *command = 0;
  return 0;
}
int HostServices::TrackFormattedPopupMenu(uint32_t, int, int, void*) { return 0; }
bool HostServices::CheckUserInterrupt(uint32_t) { return false; }
void HostServices::SetStatusText(const std::u16string&) {}
void HostServices::ShowWaitCursor(bool) {}
void* HostServices::OpenProgressDialog(const std::u16string&, int32_t, bool) { return nullptr; }
// True means "not cancelled", so a long operation runs to its end even though OpenProgressDialog
// gave it a null window.
bool HostServices::StepProgressDialog(void*, int32_t) { return true; }
void HostServices::CloseProgressDialog(void*) {}
int HostServices::GetLanguageIndex() { return 3; }
// Valid indexes run from 0 to 134; -1 and 135 are refused.
bool HostServices::IsCodePageInstalled(int codePageIndex) { return codePageIndex >= 0 && codePageIndex < 135; }
int HostServices::FindFontIndexByFace(const std::u16string&) { return 0; }
int HostServices::FindFirstInstalledFace(const std::u16string&) { return 0; }
std::u16string HostServices::FontTableFace(int) { return {}; }
uint16_t HostServices::FontTableFlags(int) { return 0; }
bool HostServices::ShowFormatBar(bool) { return false; }

// Builds the font in a local and assigns it whole at the end, so nothing *font held before
// survives. A null font is ignored.
void HostServices::TextStyleToLogFont(QFont* font, const TextStyle& style) {
  if (!font) return;
  QFont made;
  // A face number of 0 or less, or beyond the table, stands for the default face.
  std::u16string face = FontTableFace(style.word[kStyleFont] - 1);
  // A font word of 0 asks for position -1, and an empty answer falls back to position 0. When that
  // is empty too, as it is headless, no family is set and Qt's default family stays.
  if (face.empty()) face = FontTableFace(0);
  if (!face.empty()) made.setFamilies(QStringList{QString::fromStdU16String(face)});
  int pixels = TextStylePixelSize(style);
  // QFont accepts only pixel sizes above 0; for anything else the default size is kept.
  if (pixels > 0) made.setPixelSize(pixels);
  // Only the word 2 turns bold, italic or underline on; any other value counts as off.
  made.setWeight(style.word[kStyleWeight] == 2 ? QFont::Bold : QFont::Normal);
  made.setItalic(style.word[kStyleSlant] == 2);
  made.setUnderline(style.word[kStyleUnderline] == 2);
  int width = style.word[kStyleWidth];
  // Width word 2 condenses to 80 percent, while 3 or -1, for example, expands to 125. Words 0 and
  // 1 leave the stretch alone.
  if (width == 2) {
    made.setStretch(80);
  } else if (width > 2 || width < 0) {
    made.setStretch(125);
  }
  *font = made;
}

GdiHandle HostServices::CreateStyleFont(const TextStyle& style) {
  QFont font;
  TextStyleToLogFont(&font, style);
  return CreateFontObject(font);
}

GdiHandle HostServices::CreateDefaultFaceFont(const TextStyle& style) {
  QFont font;
  TextStyleToLogFont(&font, style);
  // The family must be replaced after TextStyleToLogFont, which overwrites the whole font; size,
  // weight, slant, underline and stretch still come from the style.
  font.setFamilies(QStringList{QString::fromStdU16String(SymbolFaceName())});
  return CreateFontObject(font);
}

// The argument is not used here. The static flag is shared by every object that runs this body: a
// task that calls back into the step gets 1 at once, which keeps RunIdleTasks from being entered
// again while it tracks its running task and turn.
int HostServices::RunIdleStep(int) {
  static bool inStep = false;
  if (inStep) return 1;
  // Tested before the flag is raised, so a suspended step leaves nothing to reset.
  if (IsIdleSuspended()) return 0;
  inStep = true;
  int more = RunIdleTasks();
  inStep = false;
  return more;
}
bool HostServices::IsIdleSuspended() { return false; }

int HostServices::ScreenPixelsPerInch() { return 96; }

int HostServices::GetCurrentSketchPort(DrawPort** port) {
  if (port) *port = nullptr;
  return 0;
}
void HostServices::RevealTextFormatBar() {}
void HostServices::SendMainWindowCommand(uint32_t) {}
int HostServices::PickColor(uint32_t, int, uint32_t*) { return 0; }
int HostServices::GetClipboardDropData(ClipboardDropData*) { return 0; }

// Nulls the block and its size so that the caller has nothing to free; the language is left
// untouched.
int32_t HostServices::GetClipboardText(int, void** data, uint32_t* size, int*) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  return kResultFailed;
}
void HostServices::PutDataOnClipboard(ClipboardTextRecord* text, uint32_t, void* data) {
  // The data block belongs to this call even when there is no text record, so it is freed before
  // the null test.
  std::free(data);
  if (!text) return;
  std::free(text->utf8);
  std::free(text->alternative);
  // The record itself stays with the caller. Nulling its texts keeps a later free of the same
  // record from releasing them twice; the two lengths keep their old values.
  text->utf8 = text->alternative = nullptr;
}

void HostServices::RedrawDocumentViews(Sketch*, int) {}
void HostServices::FadeDocumentTraces(Sketch*) {}
void HostServices::ClearDocumentTraceLayers(Sketch*) {}
int HostServices::UpdateSketchVisibleRect(Sketch*) { return 0; }
void HostServices::ScheduleScrollRangeUpdate(Sketch*) {}
bool HostServices::RunDialogByKind(void*, void*, int, void*, uint32_t) { return false; }
bool HostServices::RunCalculatorDialog(void*, uint32_t) { return false; }
bool HostServices::AskCustomTransformName(std::u16string*) { return false; }
bool HostServices::AskCollectionCode(std::u16string*) { return false; }
bool HostServices::AskNewToolName(std::u16string*) { return false; }
bool HostServices::RunFolderDialog(FolderRequest*) { return false; }
void HostServices::ShowStatusMessage(bool) {}
void HostServices::ExecuteMenuCommand(uint16_t) {}
void HostServices::CloseActiveWindow() {}
void HostServices::Beep() {}
bool HostServices::TranslateSketchKey(int, uint32_t) { return false; }
bool HostServices::IsLeftButtonStillDown() { return false; }
// Both pointers are written without a test, so callers must pass real addresses.
bool HostServices::PollArrowKeys(int* horizontal, int* vertical) {
  *horizontal = *vertical = 0;
  return false;
}
void HostServices::ForEachOpenDocument(OpenDocumentCallback, void*) {}
std::u16string HostServices::GetDocumentTitle(void*) const { return {}; }
void HostServices::RebuildPageTabs(void*) {}
void HostServices::UpdateDocumentFrameTitles(void*) {}
void HostServices::InvalidateWholeDocumentViews(void*) {}
void HostServices::ScrollSketchTo(uint32_t) {}
void* HostServices::GetCurrentViewWindow() { return nullptr; }
// Nulling the walk together with answering false ends a caller's loop before its first rectangle;
// the rectangle is not written.
bool HostServices::NextCoveredViewRect(void** walk, Rect16*) {
  *walk = nullptr;
  return false;
}
uint32_t HostServices::GetCursorInSketch() { return 0; }
bool HostServices::SketchPointAtScreen(int32_t, int32_t, uint32_t*) { return false; }
void* HostServices::GetDocumentView(void*) { return nullptr; }
void HostServices::ShowDocumentPage(void*, int) {}
void HostServices::ApplyDocumentWindowSize(void*, int, int) {}
void HostServices::PostToolPaletteRefresh() {}
void HostServices::HandleInkStroke(int) {}
int HostServices::DrainInkPoints(int) { return 0; }
void HostServices::DrawWetInkStroke(int) {}
bool HostServices::GetLastPointerInSketch(float*, float*, float*) { return false; }
void HostServices::SetToolPaletteHidden(int) {}
void HostServices::SetMotionBarHidden(int) {}
void HostServices::SetViewCursor(int) {}

namespace {
HostServices gHeadless;
// Starts at the fallback object and is never null, so Host() can dereference it without a test.
HostServices* gHost = &gHeadless;
}  // namespace

HostServices& Host() { return *gHost; }

// Reports the fallback as null, so the returned value can be handed back later to restore the
// earlier state: the first installation returns null, and passing that null reinstalls the
// fallback. The object is only pointed to, so it must outlive its installation.
HostServices* SetHostServices(HostServices* services) {
  HostServices* previous = gHost == &gHeadless ? nullptr : gHost;
  gHost = services ? services : &gHeadless;
  return previous;
}

ResultCode HostServices::OpenLink(const std::u16string*, const std::u16string&, int) { return 403; }
std::u16string HostServices::HelpFolderUrl() { return {}; }
ResultCode HostServices::CopySupportFile(const std::u16string&, const std::u16string&, const std::u16string&) {
  return 24;
}

// A given buffer takes precedence, and *allocated is then left alone. Without one, a new block is
// requested and reaches *allocated only on success, so after a failure the caller's pointer keeps
// its old value.
ResultCode HostServices::NarrowToWide(const char* text, char16_t* buffer, char16_t** allocated) {
  constexpr ResultCode kConversionFailed = 32;
  constexpr int kBufferCharacters = 260;
  if (!text) return kConversionFailed;
  // Counting the terminator has it converted along with the text, and gives even an empty string
  // one byte to convert, so a count of 0 can be treated as failure below.
  const int bytes = static_cast<int>(std::strlen(text)) + 1;  // with the terminator
  const EncodingIndex index = DefaultEncodingIndex();
  if (buffer) {
    // The address passed is that of the local parameter, so the caller's own pointer cannot
    // change.
    const int count = EncodingToWide(index, kBufferCharacters, text, bytes, &buffer, nullptr);
    return count > 0 ? 0 : kConversionFailed;
  }
  if (!allocated) return kConversionFailed;
  char16_t* made = nullptr;
  // With a capacity of 0 and a null pointer, the converter supplies the block itself; both the
  // count and the pointer are checked before it is handed over.
  const int count = EncodingToWide(index, 0, text, bytes, &made, nullptr);
  if (count <= 0 || !made) return kConversionFailed;
  *allocated = made;
  return 0;
}
