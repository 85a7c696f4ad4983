#pragma once
// An instance's two forms: the `Instance` record the front-end and the instance file
// see, and the `instances` row, whose argument lists are JSON text.

#include "db/queries/instance.hpp"
#include "records/instance_args.hpp"

#include <string>

namespace orv::core::instance {

// A stored argument list that is not a JSON list of texts reads as the empty list (and
// is logged as "Failed to parse extra_jvm_args: <cause>"), so one damaged row cannot
// hide the others.
records::Instance instance_from_row(const db::InstanceRow& row);
db::InstanceRow row_from_instance(const records::Instance& instance);

// The instance file's text: every field under its camelCase key, in declaration order,
// absent values left out.
std::string instance_file_text(const records::Instance& instance);

// Reads an instance file back: every key of the record that is not optional must be
// there, optional ones may be left out, unknown keys are skipped. Throws orv::Error with
// the TOML reader's message and position, or the record reader's text
// ("missing field `name`", "invalid type: string \"x\", expected i64").
records::Instance instance_from_file_text(std::string_view text);

}  // namespace orv::core::instance
