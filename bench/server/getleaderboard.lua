-- wrk script: the top ten.
-- Handles no events: one fixed body, the same for every request.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "method=getleaderboard&game_id=1"
