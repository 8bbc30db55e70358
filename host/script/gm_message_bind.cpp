// The script API of GMMessage (plain HTTP posts with a Lua callback) and WWWForm.
#include <map>
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/script/gm_message.h"
#include "host/script/register_script.h"

namespace lt {

void BindGMMessage(lua_State* L) {
  bind::Class<WWWForm>(L, "WWWForm")
      .Constructor<>()
      .Method("AddField", &WWWForm::AddField)
      .Property("data", &WWWForm::data);

  // An absent form becomes a null pointer, which posts an empty body. Otherwise the pointer refers
  // to the lambda's own parameter, which is enough because the body is encoded before the send
  // call returns.
  bind::Class<GMMessage>(L, "GMMessage")
      .Static("SendWWWPost", [](const std::string& url, std::optional<WWWForm> form,
                                const LuaRef& func) { GMMessage::SendWWWPost(url, form ? &*form : nullptr, func); })
      .Static("SendWWWPostHead",
              [](const std::string& url, std::optional<WWWForm> form, const LuaRef& func) {
                GMMessage::SendWWWPostHead(url, form ? &*form : nullptr, func);
              })
      .Static("AddHead", &GMMessage::AddHead)
      .Static("ClearHead", &GMMessage::ClearHead)
      .StaticProperty("AuthDic", [] {
        // Scripts get a copy sorted by name, not in the order added. Changing it does not change
        // the headers sent; AddHead and ClearHead do.
        std::map<std::string, std::string> m(GMMessage::AuthDic().begin(), GMMessage::AuthDic().end());
        return m;
      });
}

}  // namespace lt
