#pragma once
// Modal messages to the user. Every box is owned by the main window and carries
// the caption "Flopdex"; an OK box shows the warning icon, a Yes/No box the
// question icon. The slot files, Save, the drops and Safe Removal report
// through this interface.

#include <deque>
#include <string>
#include <vector>

namespace flopdex {

inline constexpr char16_t kAppCaption[] = u"Flopdex";

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // OK box with the warning icon.
  virtual void ShowOk(const std::u16string& text) = 0;
  // Yes/No box with the question icon; true for Yes.
  virtual bool AskYesNo(const std::u16string& text) = 0;
};

// Records every box and answers questions from a queue (Yes when it is empty).
class RecordingMessageBox final : public IMessageBox {
 public:
  enum class Kind { Ok, YesNo };
  struct Shown {
    Kind kind;
    std::u16string text;
  };

  void ShowOk(const std::u16string& text) override { m_shown.push_back({Kind::Ok, text}); }
  bool AskYesNo(const std::u16string& text) override {
    m_shown.push_back({Kind::YesNo, text});
    if (m_answers.empty()) return true;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }

  void QueueAnswer(bool yes) { m_answers.push_back(yes); }
  const std::vector<Shown>& All() const { return m_shown; }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const auto& s : m_shown) texts.push_back(s.text);
    return texts;
  }
  void Clear() { m_shown.clear(); }

 private:
  std::vector<Shown> m_shown;
  std::deque<bool> m_answers;
};

}  // namespace flopdex
