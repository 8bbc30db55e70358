-- The login module: the channel SDK bridge calls these when the player logs in, switches
-- account, logs out or leaves.
LoginModule = LoginModule or {}

LoginModule.loggedIn = false

function LoginModule.Start()
  Debug.Log("example: asking the channel to log in")
  GameLuaAPI.SDKLogin()
end

function LoginModule.LoginOK(json)
  LoginModule.loggedIn = true
  Debug.Log("example: logged in as " .. tostring(GameLuaAPI.Uid) .. " (" .. tostring(json) .. ")")
  NetModule.Start(tostring(GameLuaAPI.Uid))
end

function LoginModule.SwitchAccountOK(json)
  Debug.Log("example: switched account (" .. tostring(json) .. ")")
end

function LoginModule.Logout()
  LoginModule.loggedIn = false
  Debug.Log("example: logged out")
end

function LoginModule.Exit()
  Debug.Log("example: the channel asks whether to leave")
end

return LoginModule
