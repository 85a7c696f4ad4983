/*
 * Checks the answer parser alone, then the pairing of answers with dialogs through DialogScript.
 * The callbacks run inside add(), choose_files() and show_message(), so each test can check its
 * results right after the call, with no event loop or waiting.
 */
#include "host/dialog_script.hpp"

#include "support/error_of.hpp"

#include <gtest/gtest.h>

namespace orv::test_host {
namespace {

TEST(DialogScript, ReadsOneAnswerOrAList) {
  auto one = parse_dialog_answers(R"({"paths": ["/a", "/b"]})");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(std::get<FilesAnswer>(one[0]).paths, (std::vector<std::string>{"/a", "/b"}));

  // Null and [] must both come out as a file answer without paths, not as an error.
  auto list = parse_dialog_answers(R"([{"paths": null}, {"paths": []}, {"accept": true}, {"accept": false}])");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(std::get<FilesAnswer>(list[0]).paths.empty());
  EXPECT_TRUE(std::get<FilesAnswer>(list[1]).paths.empty());
  EXPECT_TRUE(std::get<MessageAnswer>(list[2]).accept);
  EXPECT_FALSE(std::get<MessageAnswer>(list[3]).accept);
}

TEST(DialogScript, NamesWhatIsWrongWithAnAnswer) {
  // Each input passes the checks before the one it is meant to fail: "3" is valid JSON but no
  // object, and [1] is a list whose item is no text. The last case sits in a list, so it also
  // shows that an item's error leaves the list parser unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "dialog answers: not JSON"},
      {"3", "dialog answer: expected an object"},
      {R"({"path": "/a"})", "dialog answer: expected `paths` or `accept`"},
      {R"({"paths": "/a"})", "dialog answer: `paths` must be a list of texts or null"},
      {R"({"paths": [1]})", "dialog answer: `paths` must be a list of texts or null"},
      {R"([{"accept": "yes"}])", "dialog answer: `accept` must be true or false"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(test::error_of([&] { parse_dialog_answers(text); }), error) << text;
}

TEST(DialogScript, DialogsWaitForAnswersAndTakeThemInOrder) {
  DialogScript script;
  std::vector<std::string> log;
  script.choose_files([&](std::vector<std::string> paths) { log.push_back("files " + std::to_string(paths.size())); });
  script.show_message([&](bool accepted) { log.push_back(accepted ? "yes" : "no"); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(script.open_dialogs(), 2u);

  script.add(parse_dialog_answers(R"({"paths": ["/x"]})"));
  EXPECT_EQ(log, (std::vector<std::string>{"files 1"}));
  // Two answers meet one open dialog: the first closes the message dialog and the second stays
  // queued, hence queued() is 1 below.
  script.add(parse_dialog_answers(R"([{"accept": true}, {"paths": []}])"));
  EXPECT_EQ(log, (std::vector<std::string>{"files 1", "yes"}));
  EXPECT_EQ(script.queued(), 1u);

  // An answer that was waiting goes to the next dialog at once.
  script.choose_files([&](std::vector<std::string> paths) { log.push_back("files " + std::to_string(paths.size())); });
  EXPECT_EQ(log.back(), "files 0");
  EXPECT_EQ(script.queued(), 0u);
  EXPECT_EQ(script.open_dialogs(), 0u);
}

TEST(DialogScript, AnAnswerOfTheWrongKindCancels) {
  DialogScript script;
  // Optionals tell a callback that got false or an empty list from one that never ran.
  std::optional<bool> accepted;
  std::optional<std::vector<std::string>> paths;
  // The answers are queued before any dialog opens and in the opposite order of kinds, so both
  // pairs mismatch. Each mismatch uses up its answer, so the second dialog gets the `accept`
  // answer and not the paths left over from the first.
  script.add(parse_dialog_answers(R"([{"paths": ["/a"]}, {"accept": true}])"));
  script.show_message([&](bool a) { accepted = a; });
  script.choose_files([&](std::vector<std::string> p) { paths = std::move(p); });
  EXPECT_EQ(accepted, false);
  ASSERT_TRUE(paths.has_value());
  EXPECT_TRUE(paths->empty());
}

}  // namespace
}  // namespace orv::test_host
