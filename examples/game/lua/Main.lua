-- The example game's entry script. The host runs it once at hand-over; it defines the global
-- functions the host calls by name and loads the game's modules.
require("EntityModule")
require("LoginModule")
require("NetModule")

local frames = 0
local sizeChanges = 0

function Main_Update()
  frames = frames + 1
  NetModule.Update()
  if frames == 1 then
    Debug.Log("example: first frame after hand-over")
    LoginModule.Start()
  elseif frames == 45 then
    -- In play: the loading screen goes (a game would load its first scene here) and the
    -- optional pack 2 is fetched in the background; each file and the queue's end arrive in
    -- Main_OnDownloadFinish.
    local loading = GameObject.Find("LoadingScreen")
    if loading then loading:SetActive(false) end
    Debug.Log(string.format("example: pack 2 status %d, %d bytes to fetch",
      Helper.GetDownloadPackStatus(2), Helper.GetDownloadingPackLeftSize(2)))
    Helper.StartDownloadPack(2, 1)
  elseif frames % 30 == 0 then
    Debug.Log(string.format("example: %d frames, game time %.2f s, hero level %d",
      frames, Time.time, EntityModule.GetPlayerNumProp(1)))
    Debug.Log(string.format("example: net uid=%s heard=%d reconnects=%d",
      tostring(NetModule.uid), NetModule.heard, NetModule.reconnects))
  end
end

function Main_OnDownloadFinish(result, kind, pack, name)
  Debug.Log(string.format("example: download finished %d %s %d %s", result, kind, pack, name))
end

function Main_OnConnectClose()
  Debug.Log("example: the connection was closed")
end

function Main_OnScreenSizeChanged()
  sizeChanges = sizeChanges + 1
  Debug.Log(string.format("example: screen is now %dx%d", Screen.width, Screen.height))
end

function OnLevelWasLoaded()
  Debug.Log("example: level loaded")
end

function Main_FrameCount()
  return frames
end

Debug.Log("example: Main loaded, bit.band(0xF0, 0x3C) = " .. bit.band(0xF0, 0x3C))
