// Script fixture with Helper registered, plus Lua helpers for tables of cases:
//   show(v)      a value as text; tables as {k=v,...} with sorted keys
//   try(f, ...)  show(f(...)), or "ERR:" and the error message
#pragma once

#include "host/script/register_script.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {

struct Case {
  const char* expr;
  const char* expected;  // shown value, or a part of the error message when error is true
  bool error = false;
};

class HelperFixture : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterScriptHost();
    Run(R"(
      function show(v)
        if type(v) ~= 'table' then return tostring(v) end
        local keys = {}
        for k in pairs(v) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b)
          if type(a) == 'number' and type(b) == 'number' then return a < b end
          return tostring(a) < tostring(b)
        end)
        local parts = {}
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end
        return '{' .. table.concat(parts, ',') .. '}'
      end
      function try(f, ...)
        local ok, r = pcall(f, ...)
        if ok then return show(r) end
        return 'ERR:' .. tostring(r)
      end
    )");
  }
  // Evaluates a Lua expression inside try(): its shown value or "ERR:<message>".
  std::string Try(const std::string& expr) { return Eval<std::string>("try(function() return " + expr + " end)"); }
  // Every case; an error case must fail with a message containing `expected`.
  void Check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      const std::string got = Try(c.expr);
      if (c.error) {
        EXPECT_EQ(got.rfind("ERR:", 0), 0u) << c.expr << " gave " << got;
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.expr << " gave " << got;
      } else {
        EXPECT_EQ(got, c.expected) << c.expr;
      }
    }
  }
};

}  // namespace lt::test
