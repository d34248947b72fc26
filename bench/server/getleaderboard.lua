-- wrk script: the top ten.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "method=getleaderboard&game_id=1"
