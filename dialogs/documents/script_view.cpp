/*
 * Builds the dockable bar that shows a tool's script: an editable comment above the step list,
 * with buttons to apply steps and change the text size. The model reaches it through the function
 * table at the end of the file, which looks up the single registered instance. SetMode and
 * ResetStepList set the number of rows, MeasureRows finds their sizes and ApplyRowHeights gives
 * these to the list, in that order. The rows' content isn't stored here: measuring and drawing
 * both ask the script model for it again, with the active sketch made current.
 */
#include "dialogs/documents/script_view.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/documents/script_print.h"
#include "dialogs/documents/script_step_list.h"
#include "foundation/string_groups.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "resources/string_table.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

namespace {

// The bar's layout and its controls.
constexpr uint32_t kScriptLayout = 259;
// These numbers serve twice: as control ids when looking up a dialog text, and as string ids when
// SetPrompts looks up a prompt.
constexpr int kControlComment = 1253;
constexpr int kControlList = 1293;
constexpr int kControlApply = 1355;
constexpr int kControlNextStep = 1346;
constexpr int kControlAllSteps = 1356;
constexpr int kControlStatus = 1354;
constexpr int kControlHelp = 1361;
constexpr int kControlLarger = 1430;
constexpr int kControlSmaller = 1431;
constexpr uint32_t kScriptViewTitle = 1206;
// The default comments of a document's tool and of a tool-folder tool (string group 13).
constexpr int kCommentGroup = 13;
constexpr int kDocumentComment = 160;
constexpr int kFolderComment = 161;
// The bar's size as it first floats.
constexpr int kBarWidth = 180;
constexpr int kBarHeight = 360;
// Rows: the text's left edge, a rule row's height, the room around a text row.
constexpr int kRowTextX = 10;
constexpr int kRuleRowHeight = 4;
constexpr int kTextRowPadding = 4;
// Added to the widest text: 10 of it is the left edge where text starts, which leaves 10 on the
// right.
constexpr int kRowExtentPadding = 20;
constexpr QRgb kAppliedTint = qRgb(153, 204, 255);
constexpr QRgb kNextStepPen = qRgb(255, 128, 128);
constexpr int kNextStepPenWidth = 3;

// Set by the constructor and cleared by the destructor; null while there is no bar.
CScriptView* gScriptView = nullptr;

QString Text(uint32_t id) {
  const std::u16string_view text = FindResourceString(id);
  // The length is passed along because a string view need not end in a terminator.
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString ControlText(int control) {
  const std::u16string_view text = FindDialogText(kScriptLayout, control);
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// A control's prompts: the status line's before the line break, the tip after it.
void SetPrompts(QWidget* control, int id) {
  // The text "Apply\nApply one step" gives the status line "Apply" and the tip "Apply one step".
  // With no line break, both get the whole text.
  const QString prompts = Text(uint32_t(id));
  const qsizetype split = prompts.indexOf(u'\n');
  control->setStatusTip(split < 0 ? prompts : prompts.left(split));
  control->setToolTip(split < 0 ? prompts : prompts.mid(split + 1));
}

// Whether a comment is the default one the script model shows for a tool without a comment of its own.
bool IsDefaultComment(const QString& comment) {
  // An empty comment is not a default one, even if a default text should itself be empty.
  if (comment.isEmpty()) return false;
  for (int item : {kDocumentComment, kFolderComment})
    if (comment == QString::fromStdU16String(GroupString(kCommentGroup, item))) return true;
  return false;
}

// A drawing port over a paint device in a text style, released with the scope.
class RowPort {
 public:
  // The style is copied into the object because the port is set up with its address, and a
  // caller's style might change or go away first.
  RowPort(QPaintDevice* device, const TextStyle& style) : style_(style), dc_(CreateDeviceContext(device)) {
    InitPortForTextStyle(&port_, &style_, &text_, dc_, 0);
  }
  ~RowPort() {
    // Released in the reverse order of creation: the port was set up on the device context, so the
    // context goes last.
    FreeGraphicsHolder(&port_);
    DeleteDeviceContext(dc_);
  }
  // A copy would release the same context twice and would hold a port set up with another object's
  // members.
  RowPort(const RowPort&) = delete;
  RowPort& operator=(const RowPort&) = delete;
  bool ready() const { return dc_ != nullptr; }
  MfsDrawContext Context(int x, int y) {
    MfsDrawContext context = MakeMfsDrawContext(&port_, &style_, x, y);
    context.zoom = 1.0f;
    return context;
  }
  TextStyle& style() { return style_; }

 private:
  TextStyle style_;
  DeviceContext* dc_;
  DrawPort port_{};
  TextDrawContext text_{};
};

// Fills upward from the item above item while rem stays positive; the last item taken is the top one.
int FillUpward(const std::vector<int>& heights, int item, int rem) {
  // With rows of 20, item 5 and 50 to fill, it takes items 4, 3 and 2, leaving 30, 10 and -10, and
  // returns 2. With nothing to fill, the item itself is the top one.
  int top = item;
  while (rem > 0 && top > 0) {
    --top;
    rem -= heights[size_t(top)];
  }
  return top;
}

}  // namespace

// Works on plain numbers, without the widget. The row counts from 1, while the item returned
// counts from 0; -1 means leave the list as it is, either because the row is in view or because it
// doesn't exist.
int ScriptScrollTopItem(const std::vector<int>& heights, int clientHeight, int topItem, int row, bool toolAction) {
  const int count = static_cast<int>(heights.size());
  const int item = row - 1;
  if (item < 0 || item >= count) return -1;
  // Positions outside the list count as height 0, so the last row needs no special case when the
  // row after it is included.
  auto height = [&](int i) { return i >= 0 && i < count ? heights[size_t(i)] : 0; };
  const auto centred = [&] {
    // Puts the row a little above the middle. In a height of 200 with rows of 20, item 9 leaves
    // (200 - 20 - 20) / 2 - 20 = 60 to fill: items 8, 7 and 6, so 6 becomes the top.
    return FillUpward(heights, item, (clientHeight - height(item) - height(item + 1)) / 2 - height(item));
  };
  if (item == topItem) return -1;
  if (item > topItem) {
    int bottom = 0;
    // Adds up the heights from the top item through the wanted one. With rows of 20 and a height
    // of 200, item 9 just fits below item 0 and nothing scrolls, while item 10 needs 220.
    for (int i = std::max(topItem, 0); i <= item; ++i) bottom += height(i);
    if (bottom <= clientHeight) return -1;
    if (toolAction) return centred();
    // Places the row near the bottom with room for the next one. Item 10 in the same list leaves
    // 160 to fill, so item 2 becomes the top and item 11 still shows.
    return FillUpward(heights, item, clientHeight - height(item) - height(item + 1));
  }
  int above = 0;
  // The row lies above the view. If it and the rows before it fit together, the list goes back to
  // its very start.
  for (int i = 0; i <= item; ++i) above += height(i);
  if (above <= clientHeight) return 0;
  return centred();
}

CScriptView::CScriptView(QWidget* parent) : QDockWidget(parent) {
  setObjectName(QStringLiteral("ScriptView"));
  setWindowTitle(Text(kScriptViewTitle));
  // The style shared by measuring and drawing. StepTextSize changes its size word, and DrawRow
  // raises the weight from 1 to 2 in a copy for the bold row.
  rowStyle_.word[kStyleFont] = 1;
  rowStyle_.word[kStyleSize] = 12;
  for (int word :
       {kStyleWeight, kStyleSlant, kStyleUnderline, kStyleOvermark, kStyleWidth, kStyleRed, kStyleGreen, kStyleBlue})
    rowStyle_.word[word] = 1;
  rowStyle_.word[kStyleLevel] = 0;

  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  comment_ = new QPlainTextEdit(body);
  comment_->setObjectName(QStringLiteral("ScriptComment"));
  comment_->setMinimumHeight(kScriptCommentMinHeight);
  SetPrompts(comment_, kControlComment);
  list_ = new CScriptStepListBox(this, body);
  list_->setMinimumHeight(kScriptListMinHeight);
  SetPrompts(list_, kControlList);
  splitter_ = new QSplitter(Qt::Vertical, body);
  // Keeps the divider from squeezing the comment or the list down to nothing.
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(4);
  splitter_->addWidget(comment_);
  splitter_->addWidget(list_);
  // When the bar grows, the list takes the extra height and the comment keeps its own.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({60, 240});
  layout->addWidget(splitter_, 1);
  help_ = new QLabel(ControlText(kControlHelp), body);
  help_->setObjectName(QStringLiteral("ScriptHelp"));
  help_->setWordWrap(true);
  help_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The help text and the splitter have equal stretch, but SetMode shows one at a time, so the
  // visible one fills the bar.
  layout->addWidget(help_, 1);

  auto* controls = new QHBoxLayout;
  // The text size steps are small buttons as wide as their "+" and "-" need at the font they have.
  larger_ = new QToolButton(body);
  smaller_ = new QToolButton(body);
  larger_->setText(ControlText(kControlLarger));
  smaller_->setText(ControlText(kControlSmaller));
  for (QToolButton* button : {larger_, smaller_}) {
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without focus, a click on these buttons leaves the text cursor in the comment.
    button->setFocusPolicy(Qt::NoFocus);
    controls->addWidget(button);
  }
  applyLabel_ = new QLabel(ControlText(kControlApply), body);
  nextStep_ = new QPushButton(ControlText(kControlNextStep), body);
  allSteps_ = new QPushButton(ControlText(kControlAllSteps), body);
  SetPrompts(nextStep_, kControlNextStep);
  SetPrompts(allSteps_, kControlAllSteps);
  status_ = new QLabel(body);
  status_->setWordWrap(true);
  SetPrompts(status_, kControlStatus);
  controls->addWidget(applyLabel_);
  controls->addWidget(nextStep_);
  controls->addWidget(allSteps_);
  controls->addWidget(status_, 1);
  layout->addLayout(controls);
  setWidget(body);
  resize(kBarWidth, kBarHeight);

  connect(larger_, &QToolButton::clicked, this, [this] { StepTextSize(1); });
  connect(smaller_, &QToolButton::clicked, this, [this] { StepTextSize(-1); });
  connect(nextStep_, &QPushButton::clicked, this, [this] { StepTool(0); });
  connect(allSteps_, &QPushButton::clicked, this, [this] { StepTool(1); });
  connect(comment_, &QPlainTextEdit::textChanged, this, [this] {
    // Text set by the program also raises this signal; the flag limits the refresh to changes that
    // the user makes.
    if (settingComment_) return;
    CurrentSketchScope front(ActiveSketch());
    RequestScriptViewRefresh();
  });
  gScriptView = this;
  // Starts in the empty state with the help text showing. There were no rows before, so this call
  // doesn't hide the bar.
  SetMode(0, nullptr);
  // Runs for the life of the bar; OnRepeatTimer returns at once unless a size button is held.
  repeatTimer_ = startTimer(kScriptRepeatMs);
}

CScriptView::~CScriptView() {
  if (repeatTimer_) killTimer(repeatTimer_);
  // Tested so that deleting an older bar doesn't unregister a newer one.
  if (gScriptView == this) gScriptView = nullptr;
}

CScriptView* CScriptView::Instance() { return gScriptView; }

bool CScriptView::IsShown() const { return isVisible(); }

void CScriptView::ShowBar(bool show) {
  if (isVisible() == show) return;
  if (show) {
    // Showing the bar must not take activation from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QDockWidget::show();
  } else {
    QDockWidget::hide();
  }
}

void CScriptView::SetTitle(const QString& title) {
  // A floating bar's frame shows the bar's own title.
  setWindowTitle(title);
}

void CScriptView::SetMode(int32_t rows, const char16_t* comment) {
  // Read before ResetStepList replaces the rows, as the end of the method needs to know whether
  // there were any.
  const bool hadRows = rowCount() > 0;
  ResetStepList(rows);
  const bool script = rows > 0;
  if (script) {
    // A tool without a comment of its own shows the default comment as a prompt, which goes as the user types
    // and never becomes part of what is typed.
    const QString text = comment ? QString::fromUtf16(comment) : QString();
    const bool prompt = IsDefaultComment(text);
    // Raised around the changes so that the textChanged handler ignores them.
    settingComment_ = true;
    comment_->setPlaceholderText(prompt ? text : QString());
    comment_->setPlainText(prompt ? QString() : text);
    settingComment_ = false;
  }
  splitter_->setVisible(script);
  // Shows both the apply buttons and the status text; UpdateApplyControls later picks one of the
  // two.
  for (QWidget* control :
       {static_cast<QWidget*>(applyLabel_), static_cast<QWidget*>(nextStep_), static_cast<QWidget*>(allSteps_),
        static_cast<QWidget*>(status_), static_cast<QWidget*>(larger_), static_cast<QWidget*>(smaller_)})
    control->setVisible(script);
  help_->setVisible(!script);
  // Losing its rows hides the bar. If it had none before, it keeps its visibility and shows the
  // help text.
  if (!script && hadRows) {
    ShowBar(false);
  } else {
    update();
  }
}

// The sizes are replaced before the list is refilled, so that both agree on the number of rows
// before heights are applied. The list items are empty because the delegate draws them through
// DrawRow. Negative counts are treated as 0, which also empties the comment.
void CScriptView::ResetStepList(int32_t rows) {
  rows = std::max(rows, 0);
  // Keeps the list from painting while its items and the sizes don't match.
  list_->setUpdatesEnabled(false);
  rowSizes_.assign(size_t(rows), QSize());
  MeasureRows();
  list_->clear();
  for (int32_t i = 0; i < rows; ++i) list_->addItem(QString());
  if (rows == 0) {
    settingComment_ = true;
    comment_->setPlaceholderText(QString());
    comment_->clear();
    settingComment_ = false;
  }
  list_->setUpdatesEnabled(true);
  ApplyRowHeights();
}

void CScriptView::MeasureRows() {
  if (rowSizes_.empty()) return;
  // Text needs a device to be measured on; nothing of this single pixel is ever shown.
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  CurrentSketchScope front(ActiveSketch());
  RowPort port(&scratch, rowStyle_);
  MfsDrawContext zoomed = port.Context(0, 0);
  MfsZoomScope zoom(&zoomed);
  for (int32_t row = 1; row <= rowCount(); ++row) {
    ScriptRow info{};
    MfsNode* text = nullptr;
    QSize size(0, 0);
    // A row the model can't describe keeps the size 0 by 0, and ApplyRowHeights later raises its
    // height to 1.
    if (GetScriptRowInfo(row, &info, &text)) {
      if (info.kind != kScriptRowPlain) {
        size = QSize(1, info.kind == kScriptRowBlankBetweenGivens || info.kind == kScriptRowBlankBeforeSteps
                            ? kRuleRowHeight
                            : 1);
      } else if (text && port.ready()) {
        MfsDrawContext context = port.Context(0, 0);
        LayoutMfsTree(text, &context);
        // An ascent of 11 and a descent of 4 give a height of 19 with the padding.
        size = QSize(text->width, text->ascent + text->descent + kTextRowPadding);
      }
    }
    // The caller owns the text tree, so it is freed on each pass, including when it couldn't be
    // laid out.
    if (text) FreeMfsNode(text);
    rowSizes_[size_t(row - 1)] = size;
  }
}

void CScriptView::ApplyRowHeights() {
  // Widths are made equal: a widest text of 150 gives each row a width of 170, so the list scrolls
  // sideways as one block.
  int widest = 0;
  for (const QSize& size : rowSizes_) widest = std::max(widest, size.width());
  // Every row reaches across the widest row and a margin: the list's horizontal extent.
  for (int i = 0; i < list_->count() && size_t(i) < rowSizes_.size(); ++i)
    list_->item(i)->setSizeHint(QSize(widest + kRowExtentPadding, std::max(rowSizes_[size_t(i)].height(), 1)));
  list_->viewport()->update();
}

// Composes the row in an image of its own and copies it over at the end, so the blending below
// affects this row's pixels alone. The index counts from 0 and the model's rows from 1.
void CScriptView::DrawRow(QPainter* painter, int index, const QRect& rect) {
  if (index < 0 || index >= rowCount() || rect.isEmpty()) return;
  QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(list_->palette().color(QPalette::Base));
  ScriptRow info{};
  {
    CurrentSketchScope front(ActiveSketch());
    MfsNode* text = nullptr;
    if (!GetScriptRowInfo(index + 1, &info, &text)) return;
    if (text) {
      TextStyle style = rowStyle_;
      // Changes a local copy, so the other rows and later measuring keep the normal weight.
      if (boldRow_ == index + 1) style.word[kStyleWeight] = 2;
      RowPort port(&image, style);
      if (port.ready()) {
        MfsDrawContext measure = port.Context(0, 0);
        MfsZoomScope zoom(&measure);
        // The layout has to come first, because the baseline is worked out from the ascent and
        // descent it fills in.
        LayoutMfsTree(text, &measure);
        // Centres the text in the row. A height of 19, ascent 11 and descent 4 give (19 + 11 - 4)
        // / 2 = 13, so the text reaches from 2 to 17.
        const int baseline = (image.height() + text->ascent - text->descent) / 2;
        MfsDrawContext context = port.Context(kRowTextX, baseline);
        DrawMfsTree(text, &context, nullptr);
      }
      FreeMfsNode(text);
    }
  }
  {
    // Opened after the text port has been released, and closed by the end of this block before the
    // image is copied.
    QPainter marks(&image);
    const int bottom = image.height();
    if (info.kind == kScriptRowPlain) {
      if (info.state == kRowDone) {
        // A bitwise AND turns a white background into the tint and leaves black text black, so the
        // tint can be laid over finished text.
        marks.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        marks.fillRect(image.rect(), QColor(kAppliedTint));
      } else if (info.state == kRowNext) {
        marks.setPen(QPen(QColor(kNextStepPen), kNextStepPenWidth));
        // A pen 3 wide centred on y 1 covers pixels 0 to 2, so the line isn't cut off at the top.
        marks.drawLine(0, 1, image.width(), 1);
        marks.drawLine(0, bottom - 1, image.width(), bottom - 1);
        marks.drawLine(0, 1, 0, bottom - 1);
      }
    } else {
      marks.setPen(QPen(Qt::black, 1, info.kind == kScriptRowBlankBetweenGivens ? Qt::DotLine : Qt::SolidLine));
      // Fits the 4-pixel rule rows. In a blank row one pixel high, y 2 lies outside the image and
      // no line shows.
      marks.drawLine(0, 2, image.width(), 2);
    }
  }
  painter->drawImage(rect.topLeft(), image);
}

// Rows count from 1, and 0 stands for none, since DrawRow compares with the index plus one.
void CScriptView::SetBoldRow(int32_t row) {
  boldRow_ = row;
  list_->viewport()->update();
}

void CScriptView::StepTextSize(int step) {
  // A reference into the shared style, so the assignment below changes what MeasureRows and
  // DrawRow use.
  int16_t& size = rowStyle_.word[kStyleSize];
  if (step > 0 && size >= kScriptTextSizeMax) return;
  if (step < 0 && size <= kScriptTextSizeMin) return;
  size = int16_t(size + step);
  MeasureRows();
  ApplyRowHeights();
}

// Repeats the size step while a button is held. The click on release adds one more, so a hold of
// three ticks changes the size by four, within the limits.
void CScriptView::OnRepeatTimer() {
  if (!isVisible()) return;
  if (larger_->isDown()) {
    StepTextSize(1);
  } else if (smaller_->isDown()) {
    StepTextSize(-1);
  } else {
    return;
  }
  // Paints at once instead of queuing an update, so that each step can be seen during the hold.
  repaint();
}

void CScriptView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == repeatTimer_) {
    OnRepeatTimer();
    return;
  }
  // Timers started by the base class arrive here as well and have to be passed on.
  QDockWidget::timerEvent(event);
}

void CScriptView::ScrollStepIntoView(int32_t row) {
  std::vector<int> heights;
  heights.reserve(rowSizes_.size());
  // Uses the same minimum of 1 as ApplyRowHeights, so the sums match the heights the list was
  // given.
  for (const QSize& size : rowSizes_) heights.push_back(std::max(size.height(), 1));
  const bool toolAction = (MotionServices().ActivityWord() & kActivityToolAction) != 0;
  const int top = ScriptScrollTopItem(heights, list_->viewport()->height(), list_->TopItem(), row, toolAction);
  // A negative result means the row is already in view or doesn't exist, and the list stays where
  // it is.
  if (top >= 0) list_->SetTopItem(top);
}

void CScriptView::UpdateApplyControls() {
  std::u16string sentence;
  bool enabled = false;
  {
    CurrentSketchScope front(ActiveSketch());
    GetScriptStepButtonState(&sentence, &enabled);
  }
  const bool script = rowCount() > 0;
  // A sentence from the model takes the place of the apply buttons; without one the buttons show.
  // With no rows, both stay hidden.
  const bool showSentence = !sentence.empty();
  status_->setText(QString::fromStdU16String(sentence));
  status_->setVisible(script && showSentence);
  for (QWidget* control :
       {static_cast<QWidget*>(applyLabel_), static_cast<QWidget*>(nextStep_), static_cast<QWidget*>(allSteps_)})
    control->setVisible(script && !showSentence);
  update();
}

// A default comment is shown as placeholder text, which toPlainText leaves out, so an untouched
// prompt is returned as empty.
bool CScriptView::GetComment(std::u16string* comment) const {
  *comment = comment_->toPlainText().toStdU16String();
  return true;
}

// The argument is 0 from the next-step button and 1 from the all-steps button. Without an active
// sketch there is nothing to step.
void CScriptView::StepTool(int all) {
  Sketch* front = ActiveSketch();
  if (!front) return;
  CurrentSketchScope current(front);
  StepCustomTool(all);
}

void CScriptView::hideEvent(QHideEvent* event) {
  QDockWidget::hideEvent(event);
  // The window system sends spontaneous hides, for instance on minimising; stepping goes on
  // through those. A hide made by the program or the user closing the bar ends it.
  if (event->spontaneous()) return;
  Sketch* front = ActiveSketch();
  if (!front || ScriptStepState() != ScriptState::kStepping) return;
  CurrentSketchScope current(front);
  EndToolStepping(1, 1, 1);
}

void CScriptView::PrintScript() {
  ScriptPrintTexts texts;
  texts.rows = rowCount();
  texts.comment = comment_->toPlainText();
  texts.title = windowTitle();
  // Created at the first print and kept by the bar, so later prints use the same printer object.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  PrintScriptWithDialog(printer_.get(), texts, this);
}

// The functions capture nothing and look up the bar on each call, so the table can be filled
// before a bar exists and stays usable after it is gone. Without a bar, the actions do nothing and
// the queries return 0.
ScriptViewOps ScriptViewWindowOps() {
  ScriptViewOps ops{};
  ops.IsScriptViewVisible = [] {
    CScriptView* bar = CScriptView::Instance();
    return bar && bar->IsShown() ? 1 : 0;
  };
  ops.ShowScriptView = [](int show) {
    if (CScriptView* bar = CScriptView::Instance()) bar->ShowBar(show != 0);
  };
  ops.SetScriptViewTitle = [](const char16_t* title) {
    // A null title becomes an empty one, as fromUtf16 is not called on it.
    if (CScriptView* bar = CScriptView::Instance()) bar->SetTitle(title ? QString::fromUtf16(title) : QString());
  };
  ops.SetScriptViewMode = [](int, int32_t rows, const char16_t* comment) {
    if (CScriptView* bar = CScriptView::Instance()) bar->SetMode(rows, comment);
  };
  ops.ResetScriptStepList = [](int32_t rows) {
    if (CScriptView* bar = CScriptView::Instance()) bar->ResetStepList(rows);
  };
  ops.ScrollScriptStepIntoView = [](int32_t row) {
    if (CScriptView* bar = CScriptView::Instance()) bar->ScrollStepIntoView(row);
  };
  ops.UpdateScriptApplyControls = [] {
    if (CScriptView* bar = CScriptView::Instance()) bar->UpdateApplyControls();
  };
  ops.GetScriptComment = [](std::u16string* comment) {
    CScriptView* bar = CScriptView::Instance();
    // With no bar the caller's string is left as it was, so the returned 0 has to be checked.
    return bar && bar->GetComment(comment) ? 1 : 0;
  };
  return ops;
}
