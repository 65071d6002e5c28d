#pragma once
#include <QLineEdit>

namespace qelvo {

/// A one-line text box that asks for the width of a number of characters (the font's '0').
/// It asks, never insists: the layout may give it less, but never more when it is aligned.
class CharacterWidthLineEdit final : public QLineEdit {
 public:
  CharacterWidthLineEdit(int characters, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 private:
  int characters_;
};

}  // namespace qelvo
