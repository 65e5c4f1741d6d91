// The messages of wksbind-cli in the user's language: Simplified Chinese for
// a Chinese user, English otherwise. Every message is written in English in
// the sources, marked with Tr, TrPlural or N_, and found by its English text
// in the catalog made from po/zh_CN.po (see README, "Translations").
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wksbind {
class Failure;
}

namespace wksbind::cli {

// Chooses the language once, at the start of the program. Linux: the locale
// (LC_ALL, LC_MESSAGES, LANG, as gettext reads them), and the catalog in
// <program's folder>/../share/locale, which is the installed prefix's and the
// build tree's alike. Windows: Chinese when the user's UI language is.
// Until it is called every message stays English.
void ChooseLanguage();

// The message in the chosen language.
std::u16string Tr(const char* english);

// The message for `count` things: `singular` or `plural` in English, the
// form the language has for `count` otherwise.
std::u16string TrPlural(const char* singular, const char* plural, unsigned long long count);

// Marks an English message for the catalog where it is named but not yet
// shown; Tr translates it later.
constexpr const char* N_(const char* english) {
    return english;
}

// `pattern` with its directives replaced by `arguments`: "%s" and "%d" take
// the next argument, "%N$s" and "%N$d" the Nth, "%%" is "%". The arguments
// are text: numbers are made text by the caller.
std::u16string Formatted(std::u16string_view pattern,
                         std::initializer_list<std::u16string_view> arguments);
std::u16string Formatted(std::u16string_view pattern, const std::vector<std::u16string>& arguments);

// The failure's message in the chosen language. Standard input, which
// logic/ names "-", is named as such.
std::u16string Translated(const Failure& failure);

// The message of the exception being handled, in the chosen language; for
// use inside a catch block.
std::u16string TranslatedFailureMessage();

// A failure's message as the window's error box shows it (FailureText), with
// the full stop it may add in the chosen language.
std::u16string ShownFailure(const std::u16string& message);

// `message` ended by `fullStop` where FailureText would add "." to it, but
// not when it ends in `fullStop` already: a system's reason in Chinese ends
// in "。" of its own.
std::u16string WithFullStop(const std::u16string& message, std::u16string_view fullStop);

}  // namespace wksbind::cli
