-- The example's game-server session: connect to GameGlobal.gameServer, log in (module 4),
-- walk the hero with AI run messages (module 24) through the sync sender, hear the other
-- players' moves, and survive a lost connection with the reconnect machine.
NetModule = NetModule or {}

local LOGIN, AI = MSG_MODULEID.MSG_MODULEID_LOGIN, MSG_MODULEID.MSG_MODULEID_AI
local CLIENT, SERVER = ENDPOINT.ENDPOINT_GAMECLIENT, ENDPOINT.ENDPOINT_GAMESERVER

NetModule.uid = nil
NetModule.heard = 0
NetModule.reconnects = 0
local net, hero, sync
local step = 0
local lost = false

local function SendLogin()
  net:SendFromLua(CLIENT, SERVER, LOGIN, 1, NetModule.name)
end

function NetModule.OnLogin(action, payload)
  if action == 1 then
    NetModule.uid = payload:match("^(%d+)")
    Debug.Log("example: game server login answer " .. payload)
  elseif action == 3 then
    Debug.Log("example: another player entered: " .. payload)
  end
end

function NetModule.OnAI(action, payload)
  NetModule.heard = NetModule.heard + 1
  if NetModule.heard <= 3 then
    Debug.Log(string.format("example: AI broadcast action %d (%d bytes)", action, #payload))
  end
end

function NetModule.Start(name)
  local addr = GameGlobal.gameServer
  if addr == "" then
    Debug.Log("example: no game server configured")
    return
  end
  local host, port = addr:match("^(.*):(%d+)$")
  NetModule.name = name
  local p = Premier.Instance
  p:RegisterLuaModule(LOGIN, "NetModule.OnLogin")
  p:RegisterLuaModule(AI, "NetModule.OnAI")
  net = p:GetNetwork()
  net:SetIP(host)
  net:SetPort(tonumber(port))
  net:Connect()
  hero = GameObject.New("Hero")
  sync = hero:AddComponent("SynComp")
  if net:IsConnected() then
    Debug.Log("example: connected to " .. addr)
    SendLogin()
  end
end

-- Called every frame by Main_Update.
function NetModule.Update()
  if not net then return end
  if net:IsConnected() then
    if lost then
      lost = false
      NetModule.reconnects = NetModule.reconnects + 1
      Time.timeScale = 1
      Debug.Log("example: reconnected, logging in again")
      SendLogin()
    end
    step = step + 1
    if NetModule.uid and step % 15 == 0 then
      sync:SyncRun(Vector3.New(step / 15, 0, 2))
    end
  elseif not lost then
    lost = true
    Debug.Log("example: connection lost, starting the reconnect check")
    -- The machine waits 10 s of game time twice; the example fast-forwards through them.
    Time.timeScale = 10
    net:StartCheckReconnect()
  end
  if net.m_nReconnectStatus ~= 0 then net:ReconnectUpdate() end
end

return NetModule
