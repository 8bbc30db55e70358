-- The update benchmark's entry script: the host runs it at hand-over, after the update. It
-- only has to exist and define the functions the host looks up; the benchmark ends the run
-- once the update has settled.
function Main_Update()
end

function Main_OnDownloadFinish(result, kind, pack, name)
end
