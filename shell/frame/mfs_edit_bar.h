#pragma once
// The symbolic notation bar: the buttons that put structures (overbars, fractions, roots, exponents,
// subscripts, brackets, absolute values) and symbols into the caption being edited. Its buttons send their
// commands to the main window, which hands them to the caption's editor; the Symbol button does so as soon
// as it is pressed, so that the symbol popup opens under it.
#include <QVector>

#include <functional>

#include "shell/frame/image_list_tool_bar.h"

class QToolButton;

// The bar's buttons in their order; 0 is a separator.
inline const QVector<int> kNotationBarButtons = {32800, 32801, 32802, 32803, 0, 32804, 32805, 32806, 32807, 0,
                                                 32808, 32809, 32810, 32811, 0, 32812, 32815, 32813, 32814, 32819};
constexpr int kNotationSymbolButton = 32819;

class CMfsEditBar : public CImageListToolBar {
 public:
  // command: a button's command, with the bar's button that sent it.
  using CommandSink = std::function<void(int id, QWidget* button)>;
  explicit CMfsEditBar(CommandSink command, QWidget* parent = nullptr);

  // False when the bar's images could not be made.
  bool created() const { return created_; }
  // The button of a command, or null.
  QToolButton* Button(int id) const;
  // Set once the bar has been moved.
  bool moved() const { return moved_; }

 protected:
  void ShowImages() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  CommandSink command_;
  bool created_ = false;
  bool moved_ = false;
};
