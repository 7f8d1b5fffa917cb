// A spool sink that records every write call, and the generators by kind, for
// the command generator tests.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command/command_set_base.h"
#include "core/command/command_set_kova.h"
#include "core/command/command_set_kovz.h"

// Stands in for DrvWriteSpoolBuf: keeps each call's bytes; answers the count
// taken, or `answer` when it is negative.
struct RecordingSink {
  std::vector<std::string> writes;
  LONG answer = 0;

  static LONG Proc(void* context, void* bytes, DWORD count) {
    auto* sink = static_cast<RecordingSink*>(context);
    sink->writes.emplace_back(static_cast<const char*>(bytes), count);
    return sink->answer < 0 ? sink->answer : static_cast<LONG>(count);
  }
  void Bind(CCommandSetBase& set) { set.BindWriteSpoolBuf(this, &RecordingSink::Proc); }
};

// "10 43 54" -> the bytes 0x10 0x43 0x54.
inline std::string HexBytes(const char* hex) {
  std::string bytes;
  unsigned value = 0;
  int consumed = 0;
  while (std::sscanf(hex, " %2x%n", &value, &consumed) == 1) {
    bytes.push_back(static_cast<char>(value));
    hex += consumed;
  }
  return bytes;
}

enum class SetKind { kKovz, kKovzDgk, kKovzHvn, kKova, kKovaRwo, kNull };

inline std::unique_ptr<CCommandSetBase> MakeSet(SetKind kind) {
  switch (kind) {
    case SetKind::kKovz: return std::make_unique<CCommandSet_KOVZ>();
    case SetKind::kKovzDgk: return std::make_unique<CCommandSet_KOVZ_DGK>();
    case SetKind::kKovzHvn: return std::make_unique<CCommandSet_KOVZ_HVN>();
    case SetKind::kKova: return std::make_unique<CCommandSet_KOVA>();
    case SetKind::kKovaRwo: return std::make_unique<CCommandSet_KOVA_RWO>();
    case SetKind::kNull: return std::make_unique<CCommandSet_Null>();
  }
  return nullptr;
}

// One row of a command table: an operation on a generator, its result and the
// bytes of its one write (nullopt: no write call at all).
struct CommandCase {
  SetKind set;
  const char* call;
  std::function<int(CCommandSetBase&)> op;
  int result;
  std::optional<std::string> bytes;
};
#define CMD(set, call, result, bytes) \
  CommandCase { set, #call, [](CCommandSetBase& s) { return s.call; }, result, bytes }

constexpr std::nullopt_t kNoWrite = std::nullopt;

// Runs every row three ways: bound to a recording sink (the result and exactly
// the expected single write), unbound (-2 where a write was due, the same
// result otherwise, never a call) and bound to a failing sink (-8 where a
// write was due).
inline void RunCommandTable(const std::vector<CommandCase>& table) {
  for (size_t row = 0; row < table.size(); ++row) {
    const CommandCase& c = table[row];
    SCOPED_TRACE(testing::Message() << "row " << row << ": " << c.call);
    {
      auto set = MakeSet(c.set);
      RecordingSink sink;
      sink.Bind(*set);
      EXPECT_EQ(c.op(*set), c.result);
      if (c.bytes) {
        ASSERT_EQ(sink.writes.size(), 1u);
        EXPECT_EQ(sink.writes[0], *c.bytes);
      } else {
        EXPECT_TRUE(sink.writes.empty());
      }
    }
    {
      auto set = MakeSet(c.set);
      EXPECT_EQ(c.op(*set), c.bytes ? kMissingPointer : c.result) << "unbound";
    }
    if (c.bytes) {
      auto set = MakeSet(c.set);
      RecordingSink sink;
      sink.answer = -1;
      sink.Bind(*set);
      EXPECT_EQ(c.op(*set), kWriteFailed) << "failing sink";
      ASSERT_EQ(sink.writes.size(), 1u);
      EXPECT_EQ(sink.writes[0], *c.bytes) << "failing sink";
    }
  }
}
