/*
 * Clamps the typed number and mirrors it onto the slider. A commit clamps first, then moves the
 * slider, then saves the page.
 */
#include "dialogs/sheets/slider_edit.h"

#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "dialogs/sheets/prop_sheet.h"

CSliderEdit::CSliderEdit(QSlider* slider, VMRPropPage* page, QWidget* parent)
    : SmartEdit(QString(), false, parent), slider_(slider), page_(page) {}

// The minimum must not exceed the maximum: std::clamp needs ordered limits.
void CSliderEdit::SetRange(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

double CSliderEdit::Clamp() {
  double value = 0;
  if (!SmartEdit::GetValue(&value, false)) return value;
  const double clamped = std::clamp(value, minimum_, maximum_);
  if (clamped != value) SetValue(clamped);
  return clamped;
}

bool CSliderEdit::GetValue(double* value, bool exchange) {
  if (!SmartEdit::GetValue(value, exchange)) return false;
  const double clamped = std::clamp(*value, minimum_, maximum_);
  if (clamped != *value) SetValue(clamped);
  *value = clamped;
  return true;
}

void CSliderEdit::SyncSlider(double value) {
  if (!slider_ || maximum_ <= 0) return;
  const QSignalBlocker quiet(slider_);
  // Rounds to the nearest step, counted from zero: 2.5 of maximum 10 on a slider up to 30 gives
  // 7.5, so 8.
  slider_->setValue(int(std::floor(value / maximum_ * slider_->maximum() + 0.5)));
}

void CSliderEdit::OnValueCommitted() {
  SyncSlider(Clamp());
  if (page_) page_->UpdateData(true);
}
