-- Exercises class registration the way game scripts use it; each check raises on failure.
local function check(cond, what) if not cond then error("check failed: " .. what, 2) end end

local c = MakeCounter()
check(c.value == 0, "field read")
c.value = 5
check(c:Add(2) == 7, "method with colon")
check(c.double == 14, "read-only property")
check(not pcall(function() c.double = 1 end), "read-only property refuses writes")
c.label = "named"
check(c.label == "named", "string field")
check(Counter.Kind.Kind_B == 2, "enum in class")
check(Counter.motto == "count", "static property")
Counter.created = 3
check(Counter.created == 3, "static field write")
check(c.missing == nil, "unknown key reads nil")
function Counter.ScriptHelper() return "added" end       -- scripts may extend class tables
check(Counter.ScriptHelper() == "added", "script function on class table")

local d = MakeDerived("dd")
check(d:Own() == "derived", "own method")
check(d:Who() == "base:dd", "base method found from derived")
check(d.base_field == 7, "base field")
check(d.name == "dd", "property two levels up")
check(TakeBase(d) == "base:dd", "derived passes a base check")
check(not pcall(TakeDerived, MakeBase("b")), "base does not pass a derived check")
check(not pcall(TakeBase, c), "unrelated class refused")

check(Over.Pick(1) == "int", "overload int")
check(Over.Pick("s") == "string", "overload string")
check(Over.Pick(1, 2) == "int,int", "overload by count")
check(Over.Pick(Vector3.New(0, 0, 0)) == "Vector3", "overload userdata kind")
check(Over.Pick(c) == "Counter", "overload class")
check(Over.Pick(true) == "bool", "overload bool")
result = "ok"
