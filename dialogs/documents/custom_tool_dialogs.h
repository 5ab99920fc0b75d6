#pragma once
// The short dialogs of custom tools and custom transformations: the name of a new custom transformation
// (Define Custom Transform), the name of a new tool (New Tool, which also shows or hides the script view),
// the message that a tool's assumed objects are missing, and the list in which the user renames, removes
// and reorders the page's custom transformations (Edit Custom Transforms).
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/controls/user_string_list.h"
#include "dialogs/vmr_dialog.h"

class CMfsButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct CustomTransform;
struct CustomTransformEdit;
struct MfsNode;

constexpr int kCustomTransformNameLayout = 288;
constexpr int kEditCustomTransformsLayout = 289;
constexpr int kMissingGivensLayout = 313;
constexpr int kNewToolLayout = 152;
constexpr uint32_t kCustomTransformNameHelpTopic = 62;
constexpr uint32_t kEditCustomTransformsHelpTopic = 63;
constexpr int kCustomTransformNameMost = 255;

namespace CustomToolControl {
enum : int {
  kNameLabel = 1060,
  kTransformName = 1442,
  kToolName = 1059,
  kShowScriptView = 1362,
  kMessage = 1731,
  kTransformList = 1444,
  kTransformNameLabel = 1274,
  kTransformEdit = 1448,
  kRemove = 1446,
};
}  // namespace CustomToolControl

// Define Custom Transform: OK only while the name holds a character other than a space.
class CCustToolDialog : public CVMRDialog {
 public:
  explicit CCustToolDialog(const QString& name, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;
  QString name() const;
  QLineEdit* nameEdit() const { return edit_; }
  QPushButton* okButton() const { return ok_; }

 private:
  QLineEdit* edit_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// New Tool: the tool's name, and a box that shows or hides the script view at once.
class CNameDialog : public CAnimationFriendlyDialog {
 public:
  explicit CNameDialog(const QString& name, QWidget* parent = nullptr);
  QString name() const;
  QLineEdit* nameEdit() const { return edit_; }
  QCheckBox* scriptViewBox() const { return show_; }
  // Runs the dialog modally: true when it ended with OK. Without a visible main window nothing is shown.
  bool Run();

 private:
  QLineEdit* edit_ = nullptr;
  QCheckBox* show_ = nullptr;
};

// Missing Assumed Objects: the message (a copy of the caller's text) in a box that grows downward to fit it;
// Help shows only when a help topic is given.
class CMissingGivens : public CVMRDialog {
 public:
  CMissingGivens(const MfsNode* message, uint32_t helpTopic, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;
  CMfsButton* messageBox() const { return message_; }
  // The message box's height when its text fits.
  static constexpr int kMessageWidth = 320;
  static constexpr int kMessageHeight = 64;

 private:
  CMfsButton* message_ = nullptr;
};

// Edit Custom Transforms: the page's custom transformations by name; on OK their new order, names and count
// go back into the command's edit.
class CEditCustTransDialog : public CVMRDialog {
 public:
  explicit CEditCustTransDialog(CustomTransformEdit* edit, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;
  VMRUserStringListBox* listBox() const { return list_; }
  QLineEdit* nameEdit() const { return name_; }
  // Removes the selected item: the selection stays, or moves to the new last item.
  void RemoveSelected();

 protected:
  bool UpdateData(bool save) override;

 private:
  CustomTransformEdit* edit_;
  std::vector<CustomTransform*> original_;
  UserStringList strings_;
  VMRUserStringListBox* list_ = nullptr;
  QLineEdit* name_ = nullptr;
};

// The host's questions: true on OK with the name (a transform's name at most 255 characters).
bool AskCustomTransformNameInDialog(std::u16string* name, QWidget* parent = nullptr);
bool AskNewToolNameInDialog(std::u16string* name, QWidget* parent = nullptr);

// The dialog makers of kinds 20 (the data: the message's text) and 21 (the data: a CustomTransformEdit).
bool RunMissingGivensDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunEditCustomTransformsDialog(void* owner, void* callback, void* data, uint32_t value);
