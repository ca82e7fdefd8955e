#pragma once
// Modal messages to the user. Every box is owned by the main window and carries
// the caption "Flopdex": an OK box about a fault shows the warning icon, an OK
// box about a success the information icon, a question the question icon. The
// slot files, Save, the drops and Safe Removal report through this interface.

#include <deque>
#include <string>
#include <vector>

namespace flopdex {

inline constexpr char16_t kAppCaption[] = u"Flopdex";

// The answers of the question about unsaved edits.
enum class SaveChoice { Save, Discard, Cancel };

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // OK box with the warning icon.
  virtual void ShowOk(const std::u16string& text) = 0;
  // Yes/No box with the question icon; true for Yes.
  virtual bool AskYesNo(const std::u16string& text) = 0;
  // OK box with the information icon, for a success. Reporters without icons
  // show it as any other message.
  virtual void ShowInfo(const std::u16string& text) { ShowOk(text); }
  // Save/Discard/Cancel box with the question icon. A reporter that cannot ask
  // keeps everything as it is.
  virtual SaveChoice AskSaveDiscardCancel(const std::u16string&) { return SaveChoice::Cancel; }
};

// Records every box and answers questions from queues (Yes, and Cancel for the
// three-button question, when they are empty).
class RecordingMessageBox final : public IMessageBox {
 public:
  enum class Kind { Ok, YesNo, Info, SaveDiscardCancel };
  struct Shown {
    Kind kind;
    std::u16string text;
  };

  void ShowOk(const std::u16string& text) override { m_shown.push_back({Kind::Ok, text}); }
  void ShowInfo(const std::u16string& text) override { m_shown.push_back({Kind::Info, text}); }
  bool AskYesNo(const std::u16string& text) override {
    m_shown.push_back({Kind::YesNo, text});
    if (m_answers.empty()) return true;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  SaveChoice AskSaveDiscardCancel(const std::u16string& text) override {
    m_shown.push_back({Kind::SaveDiscardCancel, text});
    if (m_choices.empty()) return SaveChoice::Cancel;
    const SaveChoice choice = m_choices.front();
    m_choices.pop_front();
    return choice;
  }

  void QueueAnswer(bool yes) { m_answers.push_back(yes); }
  void QueueChoice(SaveChoice choice) { m_choices.push_back(choice); }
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
  std::deque<SaveChoice> m_choices;
};

}  // namespace flopdex
