good = cafÃ©
bad = café
# ÿ
after = ok
