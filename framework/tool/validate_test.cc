/*
 * Runs ValidateInput over a table of collections and compares the status code and the start of the
 * message. Rows with several pieces wrong fix the order in which the checks report.
 */
#include "framework/tool/validate.h"

#include <string>

#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ::ostrevin::InputCollection;

TEST(ValidateInputTest, ReportsFirstMissingPiece) {
  struct Case {
    std::string name;
    int input_type;
    std::string file_name;
    absl::StatusCode code;
    std::string message;  // a prefix of the message
  };
  // The input type is held as an int so that rows can also carry a number such as 17, which the
  // switch must send to its default branch.
  const Case cases[] = {
      {"", InputCollection::RECORDIO, "in.rio", absl::StatusCode::kOk, ""},
      {"frames_1", InputCollection::FOREIGN_CSV_TEXT, "in.csv",
       absl::StatusCode::kOk, ""},
      {"Frames", InputCollection::RECORDIO, "in.rio",
       absl::StatusCode::kInvalidArgument,
       "InputCollection Frames has improperly specified name: "},
      // The type is reported before the missing file name.
      {"", InputCollection::UNKNOWN, "", absl::StatusCode::kInvalidArgument,
       "InputCollection must specify a valid input_type."},
      {"", InputCollection::INVALID_UPPER_BOUND, "in",
       absl::StatusCode::kInvalidArgument,
       "InputCollection must specify a valid input_type."},
      {"", 17, "in", absl::StatusCode::kInvalidArgument,
       "InputCollection must specify a valid input_type."},
      {"", InputCollection::FOREIGN_RECORDIO, "",
       absl::StatusCode::kInvalidArgument,
       "InputCollection must specify a file_name."},
  };
  for (const Case& c : cases) {
    // Names the row in a failure report, since all rows share the same expectations.
    SCOPED_TRACE(c.name + "/" + std::to_string(c.input_type) + "/" +
                 c.file_name);
    InputCollection input;
    input.set_name(c.name);
    input.set_input_type(
        static_cast<InputCollection::InputType>(c.input_type));
    input.set_file_name(c.file_name);
    const absl::Status status = ValidateInput(input);
    EXPECT_EQ(status.code(), c.code) << status;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // An empty expected message matches trivially, and the "Frames" row needn't repeat the text
    // that ValidateName adds.
    EXPECT_EQ(std::string(status.message()).rfind(c.message, 0), 0u)
        << status;
  }
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
